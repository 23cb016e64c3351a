// A sign-in link leaves the program's command line before any library's initialiser runs: a
// library preloaded into the program (whose initialiser runs before those of all the others)
// reads /proc/self/cmdline and finds no token there.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../host_process.h"
#include "../temp_dir.h"

namespace velto {
namespace {

using testing::HostEnvironment;
using testing::HostProcess;
using testing::TempDir;

std::size_t lines_with(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

TEST(DeepLinkArguments, LeaveTheCommandLineBeforeAnyLibraryStarts) {
  TempDir dir;
  HostEnvironment env{dir.path(),
                      {"VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                       std::string("LD_PRELOAD=") + VELTO_CMDLINE_PROBE,
                       "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}};
  HostProcess host(VELTO_SHELL_HOST, {"velto://auth-callback?token=secret"}, env);
  EXPECT_TRUE(host.next_report("current")) << host.stderr_text();
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
  const std::string err = host.stderr_text();
  EXPECT_GE(lines_with(err, "cmdline-probe: token hidden"), 1u) << err;
  EXPECT_EQ(lines_with(err, "cmdline-probe: token visible"), 0u) << err;
}

}  // namespace
}  // namespace velto
