#pragma once
// The GPU of the headless suites: Mesa's software Vulkan driver (lavapipe), for the velto-headless
// processes a test starts.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace velto::testing {

inline constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Points the Vulkan loader of the processes started from now on at lavapipe, and turns their leak
// check off: the loader unloads Mesa's driver with the last instance, at the process's exit, and
// what the driver kept then shows up as leaks of an unknown module. Fails when the driver is not
// installed.
inline ::testing::AssertionResult use_software_vulkan() {
  if (!std::filesystem::exists(kLavapipe)) return ::testing::AssertionFailure() << "mesa-vulkan-drivers is not installed";
  ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  return ::testing::AssertionSuccess();
}

}  // namespace velto::testing
