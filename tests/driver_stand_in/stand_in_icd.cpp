// A Vulkan driver of the tests' own that offers no device. The Vulkan loader finds it through its
// manifest (stand_in_icd.json, named in VK_ICD_FILENAMES), loads it beside the real drivers when an
// instance is made and unloads it when the instance goes, as it does any driver.
//
// Like a driver's one-time CPU detection, its first enumeration of devices keeps blocks for the
// life of the process in a once-only initialiser: one that a global of the module points to, and
// one that nothing points to (a driver's own leak; tests/fuzz/lsan.supp names this module for it).
// The leak checker at exit reports neither while the module is still loaded: the first is reached
// through the global, the second is matched by the suppression through the module's name in its
// frames. Once the module is unloaded both are reported, from frames that print as
// "<unknown module>", which no suppression can match.
//
// Written as a C driver would be: the blocks come from malloc and realloc and are never freed.

#include <pthread.h>
#include <vulkan/vk_icd.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Volatile so that the compiler keeps the blocks and the stores it would otherwise find unused.
struct CacheTopology {
  void* volatile masks = nullptr;  // kept for the life of the process
  void* volatile probe = nullptr;
  unsigned enumerations = 0;
};
CacheTopology topology;
pthread_once_t detect_once = PTHREAD_ONCE_INIT;

// Grows its table as it finds caches, as the driver's detection does.
void detect_topology() {
  void* masks = std::malloc(64);
  std::memset(masks, 0xff, 64);
  masks = std::realloc(masks, 128);
  std::memset(masks, 0xff, 128);
  topology.masks = masks;
  topology.probe = std::malloc(64);
  topology.probe = nullptr;  // dropped: the driver's own leak
}

// A dispatchable object starts with the loader's slot.
struct StandInInstance {
  VK_LOADER_DATA loader_data;
};

VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                                               VkInstance* instance) {
  auto made = std::make_unique<StandInInstance>();
  set_loader_magic_value(made.get());
  *instance = reinterpret_cast<VkInstance>(made.release());
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_instance(VkInstance instance, const VkAllocationCallbacks*) {
  const std::unique_ptr<StandInInstance> owned(reinterpret_cast<StandInInstance*>(instance));
}

VKAPI_ATTR VkResult VKAPI_CALL enumerate_instance_extensions(const char*, std::uint32_t* count,
                                                             VkExtensionProperties*) {
  *count = 0;
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerate_physical_devices(VkInstance, std::uint32_t* count, VkPhysicalDevice*) {
  pthread_once(&detect_once, detect_topology);
  __atomic_add_fetch(&topology.enumerations, 1U, __ATOMIC_RELAXED);
  *count = 0;
  return VK_SUCCESS;
}

// The loader takes a driver only when it has every core 1.0 entry point on physical devices; with no
// device to call them on, these are never reached.
VKAPI_ATTR void VKAPI_CALL get_features(VkPhysicalDevice, VkPhysicalDeviceFeatures* out) { *out = {}; }
VKAPI_ATTR void VKAPI_CALL get_format_properties(VkPhysicalDevice, VkFormat, VkFormatProperties* out) { *out = {}; }
VKAPI_ATTR VkResult VKAPI_CALL get_image_format_properties(VkPhysicalDevice, VkFormat, VkImageType, VkImageTiling,
                                                           VkImageUsageFlags, VkImageCreateFlags,
                                                           VkImageFormatProperties*) {
  return VK_ERROR_FORMAT_NOT_SUPPORTED;
}
VKAPI_ATTR void VKAPI_CALL get_properties(VkPhysicalDevice, VkPhysicalDeviceProperties* out) { *out = {}; }
VKAPI_ATTR void VKAPI_CALL get_queue_families(VkPhysicalDevice, std::uint32_t* count, VkQueueFamilyProperties*) {
  *count = 0;
}
VKAPI_ATTR void VKAPI_CALL get_memory_properties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out) { *out = {}; }
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL get_device_proc_addr(VkDevice, const char*) { return nullptr; }
VKAPI_ATTR VkResult VKAPI_CALL create_device(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*,
                                             VkDevice*) {
  return VK_ERROR_INITIALIZATION_FAILED;
}
VKAPI_ATTR VkResult VKAPI_CALL enumerate_device_extensions(VkPhysicalDevice, const char*, std::uint32_t* count,
                                                           VkExtensionProperties*) {
  *count = 0;
  return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL get_sparse_formats(VkPhysicalDevice, VkFormat, VkImageType, VkSampleCountFlagBits,
                                              VkImageUsageFlags, VkImageTiling, std::uint32_t* count,
                                              VkSparseImageFormatProperties*) {
  *count = 0;
}

struct Entry {
  const char* name;
  PFN_vkVoidFunction function;
};

template <typename F>
PFN_vkVoidFunction entry(F* function) {
  return reinterpret_cast<PFN_vkVoidFunction>(function);
}

}  // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vk_icdNegotiateLoaderICDInterfaceVersion(std::uint32_t* version) {
  if (*version > 5) *version = 5;
  return VK_SUCCESS;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vk_icdGetInstanceProcAddr(VkInstance, const char* name) {
  const Entry entries[] = {
      {"vkGetInstanceProcAddr", entry(&vk_icdGetInstanceProcAddr)},
      {"vkCreateInstance", entry(&create_instance)},
      {"vkDestroyInstance", entry(&destroy_instance)},
      {"vkEnumerateInstanceExtensionProperties", entry(&enumerate_instance_extensions)},
      {"vkEnumeratePhysicalDevices", entry(&enumerate_physical_devices)},
      {"vkGetPhysicalDeviceFeatures", entry(&get_features)},
      {"vkGetPhysicalDeviceFormatProperties", entry(&get_format_properties)},
      {"vkGetPhysicalDeviceImageFormatProperties", entry(&get_image_format_properties)},
      {"vkGetPhysicalDeviceProperties", entry(&get_properties)},
      {"vkGetPhysicalDeviceQueueFamilyProperties", entry(&get_queue_families)},
      {"vkGetPhysicalDeviceMemoryProperties", entry(&get_memory_properties)},
      {"vkGetDeviceProcAddr", entry(&get_device_proc_addr)},
      {"vkCreateDevice", entry(&create_device)},
      {"vkEnumerateDeviceExtensionProperties", entry(&enumerate_device_extensions)},
      {"vkGetPhysicalDeviceSparseImageFormatProperties", entry(&get_sparse_formats)},
  };
  for (const Entry& e : entries) {
    if (std::strcmp(e.name, name) == 0) return e.function;
  }
  return nullptr;
}

// How many times the loader asked this module for its devices (for the tests, while it is loaded).
__attribute__((visibility("default"))) unsigned velto_stand_in_enumerations() {
  return __atomic_load_n(&topology.enumerations, __ATOMIC_RELAXED);
}

}  // extern "C"
