// Opens a GPU device the way every program and test of the project does (the helpers of
// gpu_device.h) with the stand-in driver installed, checks that the loader asked the stand-in for
// its devices, and closes everything again, so that the loader unloads its drivers before the leak
// checker runs at exit. Arguments:
//   (none)        exit 0 when the stand-in was asked; the leak checker judges the rest
//   --leak-own    also drops a block of this program's own, which the leak checker must report
//                 with the same suppressions (they hide the drivers' blocks, not the project's)
// Without an adapter (no Vulkan driver besides the stand-in) the device is not opened; the
// stand-in is asked all the same.

#include <dlfcn.h>
#include <link.h>
#include <webgpu/wgpu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "webgpu/gpu_device.h"

namespace {

constexpr std::string_view kStandIn = "/libvelto_stand_in_icd.so";

// The path of the stand-in while it is loaded; empty otherwise.
std::string loaded_stand_in() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (!name.ends_with(kStandIn)) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &path);
  return path;
}

// How many times the loaded stand-in was asked for its devices; -1 when it is not loaded.
int stand_in_enumerations() {
  const std::string path = loaded_stand_in();
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  using Count = unsigned (*)();
  const auto count = reinterpret_cast<Count>(dlsym(handle, "velto_stand_in_enumerations"));
  const int seen = count != nullptr ? static_cast<int>(count()) : -1;
  dlclose(handle);
  return seen;
}

__attribute__((noinline)) void leak_own_block() {
  // Nothing keeps the pointer: a leak of the project's own.
  auto block = std::make_unique<char[]>(48);
  std::memset(block.get(), 1, 48);
  static_cast<void>(block.release());
}

}  // namespace

int main(int argc, char** argv) {
  const bool leak_own = argc > 1 && std::strcmp(argv[1], "--leak-own") == 0;
  int enumerations = -1;
  {
    auto instance = velto::gpu::create_instance();
    if (!instance) {
      std::fprintf(stderr, "open_device: %s\n", instance.error().c_str());
      return 1;
    }
    auto adapter = velto::gpu::request_adapter(instance->get(), WGPUBackendType_Vulkan);
    if (adapter) {
      auto device = velto::gpu::request_device(instance->get(), adapter->get());
      std::printf("open_device: %s\n", device ? "device opened" : device.error().c_str());
    } else {
      std::printf("open_device: no adapter: %s\n", adapter.error().c_str());
    }
    enumerations = stand_in_enumerations();
  }  // device, adapter and instance go; the loader unloads its drivers
  if (enumerations < 1) {
    std::fprintf(stderr, "open_device: the stand-in driver was not asked for its devices (%d): is "
                         "VK_ICD_FILENAMES naming its manifest?\n", enumerations);
    return 1;
  }
  std::printf("open_device: the stand-in driver was asked %d time(s)\n", enumerations);
  if (leak_own) leak_own_block();
  return 0;
}
