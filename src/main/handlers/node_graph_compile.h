#pragma once
// recompile_node_graph: compiles the pushed graph on the blocking pool with the shared GpuState
// (webgpu/graph_compile.h) and answers null, or rejects with the array of its ValidationErrors
// ({"message", "nodeId"} objects, in order). A job that does not complete rejects with one error
// without a node, "compile task did not complete: {}"; nothing is published for it.

#include <memory>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "main/handlers/handler_context.h"
#include "model/command_args.h"
#include "runtime/runtime.h"

namespace velto {

class GpuState;

// The command's task body; `runtime` must outlive it (it is the runtime the task runs on).
asio::awaitable<CommandOutcome> recompile_node_graph(Runtime& runtime, std::shared_ptr<GpuState> gpu,
                                                     model::RecompileNodeGraphArgs args);

// The handler-table entry: recompile_node_graph on `runtime`.
decltype(ProgramHandlers::recompile_node_graph) recompile_node_graph_handler(Runtime& runtime);

}  // namespace velto
