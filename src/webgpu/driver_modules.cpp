#include "webgpu/driver_modules.h"

#include <dlfcn.h>
#include <link.h>

// GCC marks AddressSanitizer builds with __SANITIZE_ADDRESS__; clang (before 17) only answers
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELTO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELTO_LEAK_CHECKED 1
#endif
#endif

namespace velto::gpu {

#if defined(VELTO_LEAK_CHECKED)

namespace {

std::set<std::string> loaded_modules() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        }
        return 0;
      },
      &names);
  return names;
}

}  // namespace

KeepDriverModulesLoaded::KeepDriverModulesLoaded() : before_(loaded_modules()) {}

KeepDriverModulesLoaded::~KeepDriverModulesLoaded() {
  for (const std::string& name : loaded_modules()) {
    // RTLD_NOLOAD only raises the count of a module already loaded; the handle is kept on purpose.
    if (!before_.contains(name)) (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  }
}

#else

KeepDriverModulesLoaded::KeepDriverModulesLoaded() = default;
KeepDriverModulesLoaded::~KeepDriverModulesLoaded() = default;

#endif

}  // namespace velto::gpu
