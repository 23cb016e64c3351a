#pragma once
// The command surface's own rejection texts.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/command_names.h"

namespace velto {

// A state argument whose object is not registered yet, e.g. `engine` for `seek_to`.
std::string missing_state_text(std::string_view state, std::string_view command);

// A name that is none of the commands.
std::string command_not_found_text(std::string_view name);

// A command whose handler this build does not have yet.
std::string not_available_text(std::string_view command);

// The rejection of a command whose job or task did not complete; `description` says why.
// import_paths: "import_paths task panicked: {}"; generate_thumbnail: "thumbnail task panicked: {}";
// preview_seek and preview_play: "preview background task panicked: {}"; recompile_node_graph:
// an array of one validation error without a node, "compile task did not complete: {}";
// every other command: "{command} task did not complete: {}".
nlohmann::json task_failure_rejection(CommandId command, std::string_view description);

}  // namespace velto
