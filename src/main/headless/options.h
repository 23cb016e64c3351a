#pragma once
// velto-headless's command line:
//   --backend=none|real   none (default): only the readiness flag is registered;
//                         real: the backend start-up runs on the offscreen surface
//   --frames DIR          write each presented frame as DIR/frame-<n>.png, n from 1
//   --linger MS           keep running MS milliseconds after the end of input (default 1000)
//   --audio=none|device   none (default): the device-less audio mixer, so runs are the same on
//                         every machine; device: the default output device when one opens
// Each option with a value also takes the form --name=value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velto::headless {

enum class Backend { none, real };

struct Options {
  Backend backend = Backend::none;
  std::optional<std::string> frames_dir;
  std::uint32_t linger_ms = 1000;
  bool audio_device = false;
};

Result<Options> parse_options(const std::vector<std::string>& args);

}  // namespace velto::headless
