#pragma once
// The one implementation of command argument lookup, used by the readers of command_args.h: for
// each argument of the command's signature, in order, look the key up in the payload and read it.
//   - a raw byte payload: "command <c> expected a value for key <k> but the IPC call used a bytes
//     payload" (optional arguments too);
//   - a payload that is no object, or lacks the key: "command <c> missing required key <k>" for a
//     required argument, none for an optional one;
//   - a present value is read from the parsed value (null gives none for an optional argument).
// The first failure becomes "invalid args `<k>` for command `<c>`: <message>".

#include <cassert>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "model/command_args.h"
#include "model/read.h"

namespace velto::model {

namespace detail {

std::string argument_rejection(std::string_view key, std::string_view command, std::string_view message);
// The value under `key`, or nullptr when the payload is no object or lacks it.
const Json* find_argument(const Json& payload, std::string_view key);

template <class M>
bool read_argument(const CommandPayload& payload, std::string_view command,
                   const CommandArgument& argument, M& out, std::string& error) {
  if (payload.json == nullptr) {
    error = argument_rejection(argument.key, command,
                               "command " + std::string(command) + " expected a value for key " +
                                   std::string(argument.key) +
                                   " but the IPC call used a bytes payload");
    return false;
  }
  const Json* value = find_argument(*payload.json, argument.key);
  if (value == nullptr) {
    if (!argument.required) return true;  // an optional member stays none
    error = argument_rejection(argument.key, command,
                               "command " + std::string(command) + " missing required key " +
                                   std::string(argument.key));
    return false;
  }
  Reader reader(Source::Parsed);
  if (read_value(*value, out, reader)) return true;
  error = argument_rejection(argument.key, command, reader.error());
  return false;
}

}  // namespace detail

// Reads the arguments of `signature` into the given members of Args, in the signature's order.
template <class Args, class... Members>
velto::Result<Args> read_command_args(const CommandPayload& payload, const CommandSignature& signature,
                                      Members Args::*... members) {
  assert(signature.count == sizeof...(Members));
  Args args{};
  std::string error;
  std::size_t i = 0;
  const bool ok = (detail::read_argument(payload, signature.command, signature.arguments[i++],
                                         args.*members, error) && ...);
  if (!ok) return velto::fail(std::move(error));
  return args;
}

}  // namespace velto::model
