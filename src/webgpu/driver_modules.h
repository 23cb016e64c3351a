#pragma once
// The GPU instance loads the Vulkan loader and its drivers with dlopen and unloads them when it
// goes. Under the leak checker that unloading hides what a driver keeps for the life of the
// process: its globals are gone by the time the check runs at exit, so the blocks they pointed to
// are reported as leaks that no suppression can name (their stack is in an unloaded module). In
// builds with the leak checker (AddressSanitizer with GCC or clang, LeakSanitizer) the modules
// loaded while a GPU helper runs are therefore kept loaded until the process ends; in other builds
// the guard does nothing.
//
// The helpers of gpu_device.h that load drivers (instance, adapter, device) each hold the guard, so
// every caller that opens a device through them is covered without doing anything itself.

#include <set>
#include <string>

namespace velto::gpu {

// Notes the modules loaded when made; when it goes, takes a reference that is never dropped on
// every module loaded since (by this thread or any other).
class KeepDriverModulesLoaded {
 public:
  KeepDriverModulesLoaded();
  ~KeepDriverModulesLoaded();
  KeepDriverModulesLoaded(const KeepDriverModulesLoaded&) = delete;
  KeepDriverModulesLoaded& operator=(const KeepDriverModulesLoaded&) = delete;

 private:
  std::set<std::string> before_;
};

}  // namespace velto::gpu
