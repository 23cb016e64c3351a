// A sign-in link leaves the program's command line before any library's initialiser runs: a
// library preloaded into the program (whose initialiser runs before those of all the others)
// reads /proc/self/cmdline and finds no token there. The program itself is a small executable that
// loads the rest as a library once its command line is clean; the test host links it all.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../host_process.h"
#include "../temp_dir.h"
#include "../x_screen.h"

namespace velto {
namespace {

using testing::HostEnvironment;
using testing::HostProcess;
using testing::TempDir;
using testing::wait_for_velto_window;

const std::string kProgram = VELTO_PROGRAM;  // empty when the build had no web interface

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

// The program: a first launch with a sign-in link, and a second one that hands its link over and
// ends. Neither command line shows the token to the preloaded library.
TEST(DeepLinkArguments, LeaveTheProgramsCommandLineBeforeItLoadsItsLibraries) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  TempDir dir;
  HostEnvironment env{dir.path(),
                      {"VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                       std::string("LD_PRELOAD=") + VELTO_CMDLINE_PROBE,
                       "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}};
  HostProcess first(kProgram, {"velto://auth-callback?token=secret"}, env);
  ASSERT_FALSE(wait_for_velto_window().empty()) << first.stderr_text();
  HostProcess second(kProgram, {"velto://auth-callback?token=other"}, env);
  EXPECT_EQ(second.wait(), 0) << second.stderr_text();
  EXPECT_EQ(first.terminate(), 0) << first.stderr_text();
  for (const std::string& err : {first.stderr_text(), second.stderr_text()}) {
    EXPECT_GE(lines_with(err, "cmdline-probe: token hidden"), 1u) << err;
    EXPECT_EQ(lines_with(err, "cmdline-probe: token visible"), 0u) << err;
  }
}

}  // namespace
}  // namespace velto
