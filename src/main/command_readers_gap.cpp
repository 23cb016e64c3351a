// GAP: stand-in argument lookup for commands whose model reader has not landed (command_readers.h).
#include "main/command_readers.h"

namespace velto::args::gap {

// Uses the key of the signature's first argument. A bytes payload is rejected. An object holding
// the key yields its value. Otherwise an optional argument yields JSON null, and a required one is
// rejected as missing.
Result<nlohmann::json> take_unread(const CommandPayload& payload, std::string_view command) {
  const auto* signature = model::find_command_signature(command);
  const model::CommandArgument& argument = signature->arguments[0];
  const std::string key(argument.key);
  const std::string name(command);
  auto reject = [&](const std::string& message) {
    return fail("invalid args `" + key + "` for command `" + name + "`: " + message);
  };
  if (payload.json == nullptr) {
    return reject("command " + name + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
  }
  if (payload.json->is_object()) {
    auto found = payload.json->find(key);
    // A null under an optional key falls through to the null answer below. A null under a required
    // key is returned as found.
    if (found != payload.json->end() && !(found->is_null() && !argument.required)) return *found;
  }
  if (!argument.required) return nlohmann::json(nullptr);
  return reject("command " + name + " missing required key " + key);
}

}  // namespace velto::args::gap
