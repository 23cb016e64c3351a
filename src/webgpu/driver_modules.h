#pragma once
// The GPU instance loads the Vulkan loader and its drivers with dlopen and unloads them when it
// goes. Under the leak checker that unloading hides what a driver keeps for the life of the
// process: its globals are gone by the time the check runs at exit, so the blocks they pointed to
// are reported as leaks that no suppression can name (their stack is in an unloaded module). In
// sanitizer builds the modules loaded while the GPU starts are therefore kept loaded until the
// process ends; in other builds both calls do nothing.

#include <set>
#include <string>

namespace velto::gpu {

// The paths of the modules loaded now (empty outside sanitizer builds).
std::set<std::string> loaded_modules();
// Takes a reference that is never dropped on every module loaded now that is not in `before`.
void keep_modules_loaded_since(const std::set<std::string>& before);

}  // namespace velto::gpu
