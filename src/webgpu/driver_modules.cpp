#include "webgpu/driver_modules.h"

#include <dlfcn.h>
#include <link.h>

namespace velto::gpu {

#if defined(__SANITIZE_ADDRESS__)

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

void keep_modules_loaded_since(const std::set<std::string>& before) {
  for (const std::string& name : loaded_modules()) {
    // RTLD_NOLOAD only raises the count of a module already loaded; the handle is kept on purpose.
    if (!before.contains(name)) (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  }
}

#else

std::set<std::string> loaded_modules() { return {}; }
void keep_modules_loaded_since(const std::set<std::string>&) {}

#endif

}  // namespace velto::gpu
