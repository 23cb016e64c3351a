// The shell's robustness under an X server (ctest runs this suite through xvfb-run): a slow local
// client cannot freeze the window, an unusable runtime dir does not stop the program, a page file
// the program does not carry is named on standard error, and the transparent window has no
// colour of its own. Each test runs the test host in its own XDG folders.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_process.h"
#include "temp_dir.h"
#include "x_screen.h"

namespace velto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HostEnvironment;
using testing::HostProcess;
using testing::run_host_to_end;
using testing::TempDir;

const std::string kHost = VELTO_SHELL_HOST;
constexpr const char* kLavapipe = "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

std::size_t count_lines_with(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

// Waits until standard error holds `part`; false once the host ended without it, or after the
// limit of the host's other waits (a web process and a page load take many seconds on a loaded
// machine).
bool stderr_shows(HostProcess& host, const std::string& part, std::chrono::seconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Read after asking whether the host ended, so that a line written just before its end counts.
    const bool ended = host.wait(0s) != -1;
    if (host.stderr_text().find(part) != std::string::npos) return true;
    if (ended || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
  }
}

int connect_to(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A local client sends a hand-over one byte every half second. The page keeps answering (its
// heartbeat goes on) and a real second launch is taken while that client is still sending.
TEST(ShellRobustness, ASlowHandOverClientDoesNotFreezeTheWindow) {
  TempDir dir;
  HostEnvironment env{dir.path(), {kLavapipe, "VELTO_FIXTURE_HEARTBEAT=1"}};
  HostProcess host(kHost, {}, env);
  ASSERT_TRUE(host.next_report("tick")) << host.stderr_text();

  const int slow = connect_to(dir.path() + "/run/com.kestrum.Velto/instance.sock");
  ASSERT_GE(slow, 0);
  const std::size_t ticks_before = host.reports_so_far("tick").size();
  std::thread second([&] { EXPECT_EQ(run_host_to_end(kHost, {}, env), 0); });
  // A message announcing 1000 bytes, sent a byte at a time: it cannot arrive within any deadline.
  const std::uint8_t prefix[4] = {0xe8, 0x03, 0, 0};
  bool answered = false;
  bool dropped = false;
  for (int sent = 0; sent < 40 && !answered; ++sent) {
    if (!dropped) dropped = ::send(slow, &prefix[std::min(sent, 3)], 1, MSG_NOSIGNAL) != 1;
    std::this_thread::sleep_for(500ms);
    answered = host.reports_so_far("tick").size() >= ticks_before + 3 && !host.reports_so_far("second-instance").empty();
  }
  EXPECT_TRUE(answered) << "the page or the hand-over of a real launch waited for the slow client";
  for (int i = 0; i < 20 && !dropped; ++i) {
    std::this_thread::sleep_for(500ms);
    dropped = ::send(slow, &prefix[3], 1, MSG_NOSIGNAL) != 1;
  }
  EXPECT_TRUE(dropped) << "the slow client kept its connection";
  ::close(slow);
  second.join();
  EXPECT_EQ(host.next_report("second-instance", 5s), json(1));
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
  // The dropped client is reported once, with the component's prefix once.
  const std::string err = host.stderr_text();
  EXPECT_EQ(count_lines_with(err, "single-instance: hand-over message"), 1u) << err;
  EXPECT_EQ(err.find("single-instance: single-instance"), std::string::npos) << err;
}

// A runtime dir that is set but missing is made; one that is no folder is passed over as if unset
// (the folder then goes into the user's cache folder). Either way single-instance still works.
// With no private folder to be had at all, the program starts alone and says so in one line.
TEST(ShellRobustness, AnUnusableRuntimeDirStillStartsTheProgram) {
  TempDir dir;
  const std::string file = dir.path() + "/a-file";
  std::ofstream(file) << "not a folder";
  for (const std::string& runtime : {dir.path() + "/missing", file}) {
    HostEnvironment env{dir.path(), {kLavapipe, "XDG_RUNTIME_DIR=" + runtime}};
    HostProcess host(kHost, {}, env);
    ASSERT_TRUE(host.next_report("current")) << runtime << ": " << host.stderr_text();
    EXPECT_EQ(run_host_to_end(kHost, {"velto://auth-callback"}, env), 0) << runtime;
    EXPECT_EQ(host.next_report("second-instance"), json(2)) << runtime;
    EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
    EXPECT_EQ(host.stderr_text().find("single-instance"), std::string::npos) << host.stderr_text();
  }

  // Where the folder would go in the cache (made by the launches above), a file stands.
  const std::string cache_folder = dir.path() + "/cache/com.kestrum.Velto/instance";
  std::filesystem::remove_all(cache_folder);
  std::ofstream(cache_folder) << "not a folder";
  HostEnvironment nowhere{dir.path(), {kLavapipe, "XDG_RUNTIME_DIR=" + file}};
  HostProcess host(kHost, {}, nowhere);
  ASSERT_TRUE(host.next_report("current")) << host.stderr_text();
  EXPECT_EQ(host.terminate(), 0);
  const std::string err = host.stderr_text();
  EXPECT_EQ(count_lines_with(err, "single-instance"), 1u) << err;
  EXPECT_EQ(count_lines_with(err, "running without single-instance"), 1u) << err;
}

// A page, or a script of the page, that the program does not carry is named on standard error,
// once.
TEST(ShellRobustness, AMissingPageFileIsNamed) {
  struct Case {
    const char* url;
    const char* line;
  };
  const Case cases[] = {
      {"absent.html", "page: missing asset /absent.html"},
      {"missing-script.html", "page: missing asset /assets/gone.js"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    HostProcess host(kHost, {}, HostEnvironment{dir.path(), {kLavapipe, std::string("VELTO_FIXTURE_URL=") + c.url}});
    EXPECT_TRUE(stderr_shows(host, c.line)) << c.url << ": " << host.stderr_text();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(host.terminate(), 0);
    EXPECT_EQ(count_lines_with(host.stderr_text(), "page: "), 1u) << host.stderr_text();
  }
}

// Where neither the page nor the preview has drawn (here the GPU never starts, and the page leaves
// most of the window clear), the window shows nothing of its own, in the light and the dark theme:
// under an X server without a compositor, clear is black.
TEST(ShellRobustness, TheTransparentWindowHasNoColourOfItsOwn) {
  for (const char* theme : {"Adwaita", "Adwaita:dark"}) {
    TempDir dir;
    HostProcess host(kHost, {},
                     HostEnvironment{dir.path(), {"VK_ICD_FILENAMES=/nonexistent/icd.json", std::string("GTK_THEME=") + theme}});
    const std::string id = testing::wait_for_velto_window();
    ASSERT_FALSE(id.empty()) << host.stderr_text();
    const std::string shot = dir.path() + "/window.png";
    for (int attempt = 0; attempt < 100; ++attempt) {  // until the page's banner is drawn
      ASSERT_TRUE(testing::screenshot(id, shot));
      if (testing::near(testing::pixel_at(shot, 600, 60), {0x20, 0x50, 0xc0})) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(testing::near(testing::pixel_at(shot, 600, 60), {0x20, 0x50, 0xc0})) << theme;
    for (const auto& [x, y] : {std::pair{1000, 750}, std::pair{400, 500}, std::pair{900, 500}}) {
      EXPECT_TRUE(testing::near(testing::pixel_at(shot, x, y), {0, 0, 0})) << theme << " at " << x << "," << y;
    }
    std::filesystem::copy_file(shot, std::string(VELTO_TEST_ARTIFACTS) + "/transparent-" + theme + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(host.terminate(), 0);
  }
}

}  // namespace
}  // namespace velto
