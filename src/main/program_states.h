#pragma once
// The program's registered states as the commands receive them. The objects behind them are
// built by the backend start-up: they are only named here, so the command surface builds
// without them.
//
//   state argument   registered type (StateRegistry key)   registered by
//   `ready`          BackendReady                           the setup hook / velto-headless
//   `gpuState`       GpuState                               the backend start-up task
//   `engine`         EngineLock (OrderedMutex<EngineState>) the backend start-up task
//   `preview`        PreviewState                           the backend start-up task

#include <cstdint>

#include "runtime/backend_ready.h"
#include "runtime/ordered_lock.h"

namespace velto {

class GpuState;
class EngineState;
class PreviewState;

// The engine lock: engine commands are served in the order the page sent them. The backend
// start-up registers it as
//     registry.manage(std::make_shared<EngineLock>(std::make_shared<EngineState>(...)));
// and an engine command's handler receives its EngineLock::Place and acquires it.
using EngineLock = OrderedMutex<EngineState>;

// A preview command's turn, taken by the dispatcher when the request arrives
// (PreviewState::take_turn; defined with the preview handlers).
std::uint64_t take_preview_turn(PreviewState& preview);

struct ProgramStates {
  using Ready = BackendReady;
  using Gpu = GpuState;
  using Engine = EngineLock;
  using Preview = PreviewState;
};

}  // namespace velto
