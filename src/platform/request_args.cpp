/*
 * Reads a string from a command's JSON object arguments, rejecting the request through its
 * responder when the value is missing or not a string.
 */
#include "platform/request_args.h"

namespace velto {

bool string_arg(CommandRequest& request, const char* key, std::string& out) {
  const auto& args = request.args;
  if (!args || !args->is_object() || !args->contains(key) || !(*args)[key].is_string()) {
    request.responder->reject("invalid args `" + std::string(key) + "` for command `" + request.name +
                              "`: expected a string");
    return false;
  }
  out = (*args)[key].get<std::string>();
  return true;
}

}  // namespace velto
