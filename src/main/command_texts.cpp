/*
 * Builds the command surface's rejection texts by appending the given names to fixed phrases, and
 * chooses each command's task-failure rejection.
 */
#include "main/command_texts.h"

namespace velto {

std::string missing_state_text(std::string_view state, std::string_view command) {
  std::string text = "state `";
  text.append(state).append("` needed by command `").append(command);
  text.append("` is not registered yet");
  return text;
}

std::string command_not_found_text(std::string_view name) {
  std::string text = "command ";
  text.append(name).append(" not found");
  return text;
}

std::string not_available_text(std::string_view command) {
  std::string text = "command ";
  text.append(command).append(" is not available yet");
  return text;
}

// Most commands get a JSON string. recompile_node_graph gets an array holding one object with a
// null nodeId; for example, "cancelled" gives the message "compile task did not complete:
// cancelled".
nlohmann::json task_failure_rejection(CommandId command, std::string_view description) {
  const std::string what(description);
  switch (command) {
    case CommandId::import_paths:
      return "import_paths task panicked: " + what;
    case CommandId::generate_thumbnail:
      return "thumbnail task panicked: " + what;
    case CommandId::preview_seek:
    case CommandId::preview_play:
      return "preview background task panicked: " + what;
    case CommandId::recompile_node_graph:
      return nlohmann::json::array(
          {{{"nodeId", nullptr}, {"message", "compile task did not complete: " + what}}});
    default:
      // Uses the table's name; for example, seek_to gives "seek_to task did not complete: "
      // followed by the description.
      return std::string(command_name(command)) + " task did not complete: " + what;
  }
}

}  // namespace velto
