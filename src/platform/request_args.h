#pragma once
// The string arguments of the shell's own commands, which come as {key: value}.

#include <string>

#include "base/command_request.h"

namespace velto {

// Reads the string under `key` into `out`. A missing or ill-typed value rejects the request
// ("invalid args `<key>` for command `<name>`: expected a string") and gives false.
bool string_arg(CommandRequest& request, const char* key, std::string& out);

}  // namespace velto
