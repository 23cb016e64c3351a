// The program's shell end to end under an X server (ctest runs this suite through xvfb-run):
// window `main` with the fixture page over the preview widget, the bridge, the single-instance
// hand-over with deep links, a fatal setup failure, and a clip drawn by the GPU start-up's surface
// into the preview widget. Each test runs the host in its own XDG folders, never the user's, on
// software Vulkan (Mesa's lavapipe, chosen explicitly).

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <chrono>
#include <thread>

#include "config/app_config.h"
#include "host_process.h"
#include "temp_dir.h"
#include "x_screen.h"

namespace velto {
namespace {

using nlohmann::json;
using testing::HostEnvironment;
using testing::HostProcess;
using testing::run_host_to_end;
using testing::TempDir;
using testing::command_output;
using testing::near;
using testing::Rgb;
using testing::pixel_at;
using testing::screenshot;
using testing::velto_window_id;
using testing::wait_for_velto_window;

const std::string kHost = VELTO_SHELL_HOST;
const std::string kProgram = VELTO_PROGRAM;  // empty when the build had no web interface

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
    ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);  // inherited by the hosts
  }
  static constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  TempDir dir;
  HostEnvironment env{dir.path()};
};

TEST_F(ShellWindow, PageIsDrawnOverThePreviewAndAnswersThroughTheBridge) {
  HostProcess host(kHost, {}, env);
  auto ready = host.next_report("ready");
  ASSERT_TRUE(ready) << host.stderr_text();
  EXPECT_EQ(*ready, json({{"ok", nullptr}}));
  // The page cleared the preview, reported its rectangle and had a clip uploaded and drawn.
  auto preview = host.next_report("preview");
  ASSERT_TRUE(preview) << host.stderr_text();
  EXPECT_EQ((*preview)["stored"], json({{"ok", nullptr}})) << preview->dump();
  EXPECT_EQ((*preview)["uploaded"], json({{"ok", true}})) << preview->dump();
  EXPECT_EQ((*preview)["texture"], json({{"ok", true}})) << preview->dump();
  const json& rect = (*preview)["rect"];
  const int left = rect.at("x").get<int>();
  const int top = rect.at("y").get<int>();
  const int right = left + rect.at("width").get<int>();
  const int bottom = top + rect.at("height").get<int>();
  ASSERT_EQ(json({left, top, right, bottom}), json({640, 360, 1216, 684})) << rect.dump();

  struct Expected {
    const char* what;
    json value;
  };
  const Expected expected[] = {
      {"current", {{"ok", nullptr}}},
      {"opener", {{"err", "not allowed to open url file:///etc/passwd"}}},
      {"forbidden", {{"err", "plugin:webview|create_webview_window not allowed by the capability"}}},
      {"unknown", {{"err", "command no_such_command not found"}}},
      {"dropped", {{"err", "command ended without an answer"}}},
      {"undecodable", {{"err", "cannot open /media/caf\xef\xbf\xbd"}}},
      {"dirname", {{"ok", "/home/u"}}},
      {"bad-message", {{"err", "bridge: a request needs {cmd: <string>, args}"}}},
      {"storage", true},
      {"stayed", "velto-app://localhost/index.html"},
  };
  for (const auto& e : expected) {
    auto got = host.next_report(e.what);
    ASSERT_TRUE(got) << e.what;
    EXPECT_EQ(*got, e.value) << e.what;
  }

  // The setup hook registered the URL scheme for this user before the page was answered.
  const std::string entry = slurp(dir.path() + "/data/applications/com.kestrum.Velto.desktop");
  EXPECT_NE(entry.find("Exec=" + std::filesystem::canonical(kHost).string() + " %u"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/velto;"), std::string::npos);
  EXPECT_NE(slurp(dir.path() + "/config/mimeapps.list").find("x-scheme-handler/velto=com.kestrum.Velto.desktop"),
            std::string::npos);

  const std::string id = velto_window_id();
  ASSERT_FALSE(id.empty()) << command_output("xwininfo -root -tree");
  const std::string shot = dir.path() + "/window-main.png";
  // The page has answered; its compositor, and the preview widget, show the new state a few
  // frames later.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::remove(shot);
    ASSERT_TRUE(screenshot(id, shot));
    if (near(pixel_at(shot, 140, 250), {0x20, 0xc0, 0x50}) && near(pixel_at(shot, 900, 600), {0xff, 0x00, 0x00}) &&
        near(pixel_at(shot, left - 8, 500), {0, 0, 0})) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(command_output("identify -format '%w %h' '" + shot + "'"), "1280 800");
  EXPECT_NE(command_output("xprop -id " + id + " WM_NORMAL_HINTS").find("minimum size: 960 by 600"), std::string::npos);
  EXPECT_TRUE(near(pixel_at(shot, 600, 60), {0x20, 0x50, 0xc0}));   // the page's banner
  EXPECT_TRUE(near(pixel_at(shot, 140, 250), {0x20, 0xc0, 0x50}));  // status box after the ready answer
  EXPECT_TRUE(near(pixel_at(shot, 900, 600), {0xff, 0x00, 0x00}));  // the preview through the page
  // The clip fills the preview rectangle and nothing else: inside its corners red, just
  // outside each side the surface's black clear, the page's banner still over the surface.
  const struct {
    int x, y;
    Rgb colour;
  } placement[] = {
      {left + 3, top + 3, {0xff, 0x00, 0x00}},   {right - 4, top + 3, {0xff, 0x00, 0x00}},
      {left + 3, bottom - 4, {0xff, 0x00, 0x00}}, {right - 4, bottom - 4, {0xff, 0x00, 0x00}},
      {left - 8, 500, {0, 0, 0}},                 {right + 8, 500, {0, 0, 0}},
      {900, top - 8, {0, 0, 0}},                  {900, bottom + 8, {0, 0, 0}},
      {1270, 790, {0, 0, 0}},                     {900, 60, {0x20, 0x50, 0xc0}},
  };
  for (const auto& p : placement) EXPECT_TRUE(near(pixel_at(shot, p.x, p.y), p.colour)) << p.x << "," << p.y;

  // A width whose rows the GPU pads (1411 * 4 bytes is no multiple of 256): the surface follows the
  // window and the preview shows the clip in place, unsheared, with the surface's clear beyond it.
  ASSERT_EQ(std::system(("xdotool windowsize " + id + " 1411 1003").c_str()), 0);
  auto placed = [&] {
    for (const auto& p : placement) {
      if (!near(pixel_at(shot, p.x, p.y), p.colour)) return false;
    }
    return static_cast<bool>(near(pixel_at(shot, 1409, 1001), {0, 0, 0}));
  };
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::remove(shot);
    ASSERT_TRUE(screenshot(id, shot));
    if (command_output("identify -format '%w %h' '" + shot + "'") == "1411 1003" && placed()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(command_output("identify -format '%w %h' '" + shot + "'"), "1411 1003");
  for (const auto& p : placement) EXPECT_TRUE(near(pixel_at(shot, p.x, p.y), p.colour)) << p.x << "," << p.y;
  EXPECT_TRUE(near(pixel_at(shot, 1409, 1001), {0, 0, 0}));
  std::filesystem::copy_file(shot, std::string(VELTO_TEST_ARTIFACTS) + "/window-main-resized.png",
                             std::filesystem::copy_options::overwrite_existing);
  // Kept beside the test program as the run's artefact.
  std::filesystem::copy_file(shot, std::string(VELTO_TEST_ARTIFACTS) + "/window-main.png",
                             std::filesystem::copy_options::overwrite_existing);

  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

// The engine's events reach the page through the bridge of the window: a compile's outcome
// arrives as node-graph-compiled.
TEST_F(ShellWindow, EngineEventsReachThePage) {
  env.extra = {"VELTO_FIXTURE_COMPILE=1"};
  HostProcess host(kHost, {}, env);
  auto compiled = host.next_report("compiled");
  ASSERT_TRUE(compiled) << host.stderr_text();
  EXPECT_TRUE(compiled->contains("err")) << compiled->dump();  // an empty graph has no Output node
  auto event = host.next_report("event");
  ASSERT_TRUE(event) << host.stderr_text();
  EXPECT_EQ((*event)["event"], "node-graph-compiled");
  EXPECT_EQ((*event)["payload"]["graphId"], "g");
  EXPECT_FALSE((*event)["payload"]["errors"].empty()) << event->dump();
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

// A timeline the page pushes is played by the engine: frame-ready reaches the page, and the
// clip's frame fills the preview rectangle under the page.
TEST_F(ShellWindow, PushedClipIsDrawnInThePreviewRectangle) {
  const std::string clip = dir.path() + "/blue.mp4";
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                         "color=c=0x2040e0:s=1920x1080:r=10:d=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
                         clip + "'")
                            .c_str()),
            0);
  env.extra = {"VELTO_FIXTURE_CLIP=" + clip};
  HostProcess host(kHost, {}, env);
  auto preview = host.next_report("preview");
  ASSERT_TRUE(preview) << host.stderr_text();
  const json& rect = (*preview)["rect"];
  const int left = rect.at("x").get<int>();
  const int top = rect.at("y").get<int>();
  const int right = left + rect.at("width").get<int>();
  const int bottom = top + rect.at("height").get<int>();
  auto pushed = host.next_report("pushed");
  ASSERT_TRUE(pushed) << host.stderr_text();
  EXPECT_EQ(*pushed, json::array({{{"ok", nullptr}}, {{"ok", nullptr}}, {{"ok", nullptr}}, {{"ok", nullptr}}}));
  // The frame of the seek: clip c1 at frame 5, not playing.
  std::optional<json> seen;
  for (int i = 0; i < 20; ++i) {
    auto event = host.next_report("event");
    ASSERT_TRUE(event) << host.stderr_text();
    if ((*event)["event"] == "frame-ready" && (*event)["payload"]["playback"]["currentFrame"] == 5) {
      seen = (*event)["payload"];
      break;
    }
  }
  ASSERT_TRUE(seen) << host.stderr_text();
  EXPECT_TRUE((*seen)["activeClips"].contains("c1")) << seen->dump();
  EXPECT_EQ((*seen)["playback"]["isPlaying"], false);

  const std::string id = velto_window_id();
  ASSERT_FALSE(id.empty());
  const std::string shot = dir.path() + "/window-clip.png";
  const Rgb blue{0x20, 0x40, 0xe0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::remove(shot);
    ASSERT_TRUE(screenshot(id, shot));
    if (near(pixel_at(shot, 900, 600), blue)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(near(pixel_at(shot, 900, 600), blue));
  EXPECT_TRUE(near(pixel_at(shot, left + 3, top + 3), blue));
  EXPECT_TRUE(near(pixel_at(shot, right - 4, bottom - 4), blue));
  EXPECT_TRUE(near(pixel_at(shot, left - 8, 500), {0, 0, 0}));
  EXPECT_TRUE(near(pixel_at(shot, right + 8, 500), {0, 0, 0}));
  std::filesystem::copy_file(shot, std::string(VELTO_TEST_ARTIFACTS) + "/window-clip.png",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

TEST_F(ShellWindow, SecondLaunchHandsOverAndOnlyOneUrlOfTheSchemeIsADeepLink) {
  HostProcess first(kHost, {}, env);
  ASSERT_TRUE(first.next_report("ready")) << first.stderr_text();

  EXPECT_EQ(run_host_to_end(kHost, {"velto://auth-callback?token=x"}, env), 0);
  auto event = first.next_report("event");
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, json({{"event", "deep-link://new-url"}, {"payload", {"velto://auth-callback?token=x"}}}));
  EXPECT_EQ(first.next_report("second-instance"), json(2));

  // Launches that are no deep link: each hands over (the window comes to the front), none emits.
  const std::vector<std::vector<std::string>> others = {
      {}, {"velto://a", "velto://b"}, {"https://example.com"}, {"not a url"}, {"velto://auth|callback"}};
  for (const auto& args : others) {
    EXPECT_EQ(run_host_to_end(kHost, args, env), 0);
    EXPECT_EQ(first.next_report("second-instance"), json(args.size() + 1));
  }
  // The next event is the next link's: nothing was emitted in between. The scheme is lower-cased.
  EXPECT_EQ(run_host_to_end(kHost, {"VELTO://auth-callback?token=y"}, env), 0);
  event = first.next_report("event");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["payload"], json({"velto://auth-callback?token=y"}));
  EXPECT_TRUE(first.reports_so_far("event").empty());

  EXPECT_EQ(first.terminate(), 0) << first.stderr_text();
  // The token never reaches the diagnostics.
  EXPECT_EQ(first.stderr_text().find("token="), std::string::npos);
}

// What other local users can read of a process's arguments.
std::string command_line_of(int pid) {
  std::string text = slurp("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

// The link is answered once, and its token leaves the process's command line once read.
TEST_F(ShellWindow, FirstLaunchWithALinkMakesItTheCurrentLink) {
  HostProcess host(kHost, {"velto://auth-callback?token=first"}, env);
  auto current = host.next_report("current");
  ASSERT_TRUE(current) << host.stderr_text();
  EXPECT_EQ(*current, json({{"ok", {"velto://auth-callback?token=first"}}}));
  EXPECT_EQ(host.next_report("current-again"), json({{"ok", nullptr}}));
  const std::string cmdline = command_line_of(host.pid());
  EXPECT_NE(cmdline.find(std::filesystem::path(kHost).filename().string()), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("token"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("velto:"), std::string::npos) << cmdline;
  EXPECT_EQ(host.terminate(), 0);
}

// A restart (as after an installed update) passes no deep link on: the restarted page finds no
// start link to sign in with a second time.
TEST_F(ShellWindow, RestartStartsTheProgramAnewInItsPlace) {
  env.extra = {"VELTO_FIXTURE_RESTART=1"};
  HostProcess host(kHost, {"velto://auth-callback?token=first"}, env);
  EXPECT_EQ(host.next_report("current"), json({{"ok", {"velto://auth-callback?token=first"}}}));
  ASSERT_TRUE(host.next_report("restarting")) << host.stderr_text();
  // The same process runs the program again: its page loads and is answered once more, and it
  // holds the single-instance lock again.
  ASSERT_TRUE(host.next_report("ready")) << host.stderr_text();
  EXPECT_EQ(host.next_report("current"), json({{"ok", nullptr}}));
  const std::string cmdline = command_line_of(host.pid());
  EXPECT_EQ(cmdline, std::filesystem::path(kHost).string() + " ") << cmdline;
  EXPECT_EQ(run_host_to_end(kHost, {}, env), 0);
  EXPECT_EQ(host.next_report("second-instance"), json(1));
  // The page's storage lives under the data home, named by the identifier.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/data/com.kestrum.Velto"));
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

// Link clicks in the page: the system browser opens, and the page's navigation is cancelled, only
// for a primary click without Alt or Meta that the page did not handle, on a link with an address
// whose target is "_blank" or with Ctrl or Shift held, to http, https, mailto or tel. Every other
// click is left to the page, which still never leaves its origin. The test's own "browser" is the
// default handler of those schemes in the host's XDG folders and writes down what it was given.
TEST_F(ShellWindow, LinkClicksOpenTheBrowserOnlyByTheRule) {
  const std::string opened = dir.path() + "/opened.txt";
  const std::string browser = dir.path() + "/fake-browser.sh";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(dir.path() + "/data/applications");
  std::filesystem::create_directories(dir.path() + "/config");
  std::ofstream(dir.path() + "/data/applications/fake-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fake browser\nNoDisplay=true\nExec=" << browser
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
  std::ofstream(dir.path() + "/config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
         "x-scheme-handler/https=fake-browser.desktop\nx-scheme-handler/mailto=fake-browser.desktop\n";

  HostProcess host(kHost, {}, env);
  ASSERT_TRUE(host.next_report("ready")) << host.stderr_text();
  const std::string id = velto_window_id();
  ASSERT_FALSE(id.empty());

  struct Case {
    const char* target;  // the element clicked, in the fixture's column of links
    int row;
    const char* keys;    // held during the click
    int button;
    bool cancelled;      // as the page sees the click afterwards
  };
  const Case cases[] = {
      {"l-blank", 0, "", 1, true},          {"l-plain", 1, "", 1, false},
      {"l-ctrl", 2, "ctrl", 1, true},       {"l-shift", 3, "shift", 1, true},
      {"l-alt", 4, "alt", 1, false},        {"l-middle", 5, "", 2, false},
      {"l-prevented", 6, "", 1, true},      {"l-file", 7, "", 1, false},
      {"l-nohref", 8, "", 1, false},        {"l-inner-span", 9, "", 1, true},
      {"l-last", 10, "", 1, true},
  };
  for (const auto& c : cases) {
    const std::string keys = c.keys;
    std::string command = "xdotool mousemove --window " + id + " 320 " + std::to_string(130 + 26 * c.row + 11);
    if (!keys.empty()) command += " keydown " + keys;
    command += " click " + std::to_string(c.button);
    if (!keys.empty()) command += " keyup " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto seen = host.next_report("click");
    ASSERT_TRUE(seen) << c.target << ": " << host.stderr_text();
    EXPECT_EQ((*seen)["target"], c.target) << seen->dump();
    EXPECT_EQ((*seen)["prevented"], c.cancelled) << c.target;
    // The page is still there, on its own origin.
    if (seen->contains("at")) {
      EXPECT_EQ((*seen)["at"], "velto-app://localhost/index.html") << c.target;
    }
  }

  // The last link's browser start comes after the others'.
  std::string list;
  for (int i = 0; i < 300 && list.find("/last") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list = slurp(opened);
  }
  std::vector<std::string> urls;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) urls.push_back(line);
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://example.invalid/blank", "https://example.invalid/ctrl",
                                            "https://example.invalid/last", "https://example.invalid/shift",
                                            "mailto:someone@example.invalid"}))
      << list;
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

// A loopback HTTP server that answers every request with "ok" (CORS open) and counts the
// connections it was asked for.
class CountingServer {
 public:
  CountingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        ++connections_;
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string answer =
            "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/plain\r\n"
            "Content-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~CountingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// The page's content security policy: it connects to the configured cloud origin and to no
// other, runs its own inline script but none added later, and shows data: images.
TEST_F(ShellWindow, ThePagePolicyRefusesOtherOrigins) {
  CountingServer cloud;
  CountingServer other;
  env.extra = {"VELTO_TEST_CLOUD_ORIGIN=" + cloud.origin(),
               "VELTO_FIXTURE_FETCH=" + json::array({cloud.origin() + "/auth/me", other.origin() + "/steal"}).dump()};
  HostProcess host(kHost, {}, env);
  auto policy = host.next_report("policy");
  ASSERT_TRUE(policy) << host.stderr_text();
  EXPECT_EQ((*policy)["inline"], true) << policy->dump();
  EXPECT_EQ((*policy)["injected"], false) << policy->dump();
  EXPECT_EQ((*policy)["image"], true) << policy->dump();
  const json& fetched = (*policy)["fetched"];
  ASSERT_EQ(fetched.size(), 2u) << policy->dump();
  EXPECT_EQ(fetched[0]["status"], 200) << policy->dump();
  EXPECT_EQ(fetched[0]["body"], "ok") << policy->dump();
  EXPECT_TRUE(fetched[1].contains("error")) << policy->dump();
  EXPECT_EQ(cloud.connections(), 1);
  EXPECT_EQ(other.connections(), 0);
  // Each refusal is reported to the page as a violation of its policy.
  std::vector<json> violations;
  for (int i = 0; i < 2; ++i) {
    auto v = host.next_report("violation");
    ASSERT_TRUE(v) << host.stderr_text();
    violations.push_back(*v);
  }
  std::sort(violations.begin(), violations.end(),
            [](const json& a, const json& b) { return a["directive"].dump() < b["directive"].dump(); });
  EXPECT_EQ(violations[0]["directive"], "connect-src") << violations[0].dump();
  EXPECT_EQ(violations[0]["blocked"], other.origin() + "/steal") << violations[0].dump();
  EXPECT_EQ(violations[1]["directive"], "script-src-elem") << violations[1].dump();
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

// The editor's page under its policy: its inline splash script and its module run (the layout
// probe reports, which the module does once mounted), and nothing of the page is refused.
TEST_F(ShellWindow, TheEditorPageRunsUnderItsPolicy) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  env.extra = {"VELTO_TEST_LAYOUT=1"};
  HostProcess program(kProgram, {}, env);
  bool mounted = false;
  for (int i = 0; i < 600 && !mounted; ++i) {
    mounted = program.stderr_text().find("VELTO_LAYOUT") != std::string::npos;
    if (!mounted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(mounted) << program.stderr_text();
  EXPECT_EQ(program.terminate(), 0);
  const std::string err = program.stderr_text();
  EXPECT_EQ(err.find("Content Security Policy"), std::string::npos) << err;
  EXPECT_EQ(err.find("Refused"), std::string::npos) << err;
}

// Window `main` carries the configuration's 16 x 16 icon, which the window manager and the task
// switcher read from _NET_WM_ICON (ARGB cardinals after the width and the height).
TEST_F(ShellWindow, TheWindowCarriesItsIcon) {
  HostProcess host(kHost, {}, env);
  const std::string id = wait_for_velto_window();
  ASSERT_FALSE(id.empty()) << host.stderr_text();
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text = command_output("xprop -id " + id + " -notype -f _NET_WM_ICON 32c _NET_WM_ICON");
    if (text.find(" = ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::uint64_t> values;
  std::istringstream numbers(text.substr(std::min(text.size(), text.find(" = ") + 3)));
  for (std::string item; std::getline(numbers, item, ',');) values.push_back(std::stoull(item));
  ASSERT_EQ(values.size(), 2u + 16 * 16) << text;
  EXPECT_EQ(values[0], 16u);
  EXPECT_EQ(values[1], 16u);
  const auto expected = window_icon_rgba();
  ASSERT_EQ(expected.size(), 16u * 16 * 4);
  int opaque = 0;
  for (std::size_t i = 0; i < 16 * 16; ++i) {
    const std::uint64_t argb = values[2 + i];
    const int got[4] = {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
                        static_cast<int>(argb & 0xff), static_cast<int>((argb >> 24) & 0xff)};
    const int alpha = expected[i * 4 + 3];
    opaque += alpha == 255;
    EXPECT_NEAR(got[3], alpha, 1) << "pixel " << i;
    // Colour is compared where the icon is opaque: GDK hands X the colour premultiplied.
    for (int c = 0; c < 3 && alpha == 255; ++c) EXPECT_NEAR(got[c], expected[i * 4 + c], 3) << "pixel " << i;
  }
  EXPECT_GT(opaque, 100);  // a drawn icon, not an empty one
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

TEST_F(ShellWindow, SchemeRegistrationFailureEndsStartUp) {
  // The config home is a file, so mimeapps.list cannot be written.
  std::ofstream(dir.path() + "/config") << "not a folder";
  HostProcess host(kHost, {"velto://auth-callback?token=secret"}, env);
  EXPECT_NE(host.wait(), 0);
  const std::string err = host.stderr_text();
  EXPECT_NE(err.find("Failed to setup app: error encountered during setup hook: "), std::string::npos) << err;
  EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  EXPECT_TRUE(host.reports_so_far("ready").empty());
}

// The program itself, with the web interface embedded: its window opens at 1280 x 800 with the
// page drawn, and a second start hands over and ends.
TEST_F(ShellWindow, ProgramOpensItsWindowAndASecondStartHandsOver) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  HostProcess program(kProgram, {}, env);
  const std::string id = wait_for_velto_window();
  ASSERT_FALSE(id.empty()) << program.stderr_text();
  const std::string shot = dir.path() + "/program-main.png";
  std::string colours;
  for (int attempt = 0; attempt < 100; ++attempt) {  // until the page has painted something
    ASSERT_TRUE(screenshot(id, shot));
    colours = command_output("convert '" + shot + "' -format %k info:");
    if (std::atoi(colours.c_str()) > 8) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(std::atoi(colours.c_str()), 8);
  EXPECT_EQ(command_output("identify -format '%w %h' '" + shot + "'"), "1280 800");
  std::filesystem::copy_file(shot, std::string(VELTO_TEST_ARTIFACTS) + "/program-main.png",
                             std::filesystem::copy_options::overwrite_existing);

  EXPECT_EQ(run_host_to_end(kProgram, {"velto://auth-callback?token=x"}, env), 0);
  EXPECT_EQ(program.wait(std::chrono::seconds(0)), -1);  // the first one still runs
  EXPECT_EQ(program.terminate(), 0) << program.stderr_text();
  // The page's layout probe is a test seam only: without its variable it reports nothing.
  EXPECT_EQ(program.stderr_text().find("VELTO_LAYOUT"), std::string::npos);
}

}  // namespace
}  // namespace velto
