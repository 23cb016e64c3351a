// The silent update through the real shell under an X server: the test host, installed as
// version 0.1.0 in a package layout, runs the page's update (check, download and install,
// restart) against a loopback update server with a key pair made here. A newer signed package is
// installed and the same process restarts into it; every refusal leaves the installed copy as it
// was and the page writes its one line; asked to end during a hung self-check, the program lets
// go of the single-instance lock first and ends the check with all it started.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "../host_process.h"
#include "../temp_dir.h"
#include "hung_program.h"
#include "loopback_server.h"
#include "package_builder.h"
#include "test_signer.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HostEnvironment;
using testing::HostProcess;
using testing::LoopbackServer;
using testing::TempDir;
using testing::TestKeyPair;

const std::string kHost = VELTO_SHELL_HOST;
const std::string kHostNext = VELTO_SHELL_HOST_NEXT;  // the same host, reporting version 0.2.0
constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UpdateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
    ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
    root = fs::path(dir.path()) / "opt";
    fs::create_directories(root / "velto-0.1.0" / "bin");
    fs::copy_file(kHost, root / "velto-0.1.0" / "bin" / "velto-shell-host");
    fs::create_directory_symlink("velto-0.1.0", root / "current");
    server.set("/velto/linux/x86_64/0.2.0", {204, ""});
  }

  void offer(const std::string& version, const std::string& package, const TestKeyPair& signer) {
    server.set("/pkg.tar.gz", {200, package});
    server.set("/velto/linux/x86_64/0.1.0",
               {200, json{{"version", version},
                          {"url", server.url("/pkg.tar.gz")},
                          {"signature", signer.sign(package, "timestamp:1\ttarget:linux\tarch:x86_64\tversion:" + version)}}
                         .dump()});
  }

  HostEnvironment environment(const std::string& endpoint = "") {
    HostEnvironment env{dir.path()};
    env.extra = {"VELTO_FIXTURE_UPDATE=1",
                 "VELTO_TEST_UPDATER_ENDPOINT=" +
                     (endpoint.empty() ? server.url("/velto/{{target}}/{{arch}}/{{current_version}}") : endpoint),
                 "VELTO_TEST_UPDATER_PUBKEY=" + key.public_key_base64()};
    return env;
  }

  std::string program() const { return (root / "current" / "bin" / "velto-shell-host").string(); }

  TempDir dir;
  fs::path root;
  LoopbackServer server;
  TestKeyPair key = TestKeyPair::make();
};

TEST_F(UpdateWindow, NoUpdateChangesNothing) {
  server.set("/velto/linux/x86_64/0.1.0", {204, ""});
  HostProcess host(program(), {}, environment());
  EXPECT_EQ(host.next_report("version"), json("0.1.0")) << host.stderr_text();
  EXPECT_EQ(host.next_report("no-update"), json(nullptr)) << host.stderr_text();
  EXPECT_EQ(fs::read_symlink(root / "current"), "velto-0.1.0");
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

TEST_F(UpdateWindow, NewerSignedPackageIsInstalledAndTheProgramRestartsIntoIt) {
  offer("0.2.0", testing::make_package({{"./bin/velto-shell-host", slurp(kHostNext), 0755}}), key);
  HostProcess host(program(), {}, environment());
  EXPECT_EQ(host.next_report("version"), json("0.1.0")) << host.stderr_text();
  EXPECT_EQ(host.next_report("installed"), json("0.2.0")) << host.stderr_text();
  // The same process now runs the new copy, whose own check finds nothing newer.
  EXPECT_EQ(host.next_report("version"), json("0.2.0")) << host.stderr_text();
  EXPECT_EQ(host.next_report("no-update"), json(nullptr)) << host.stderr_text();
  EXPECT_EQ(fs::read_symlink(root / "current"), "velto-0.2.0");
  EXPECT_EQ(slurp(root / "velto-0.1.0" / "bin" / "velto-shell-host"), slurp(kHost));
  EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
}

TEST_F(UpdateWindow, RefusedUpdatesWriteTheLineAndLeaveTheProgram) {
  const std::string package = testing::make_package({{"./bin/velto-shell-host", "#!/bin/sh\n", 0755}});
  std::string tampered = package;
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string endpoint;
    const char* error;
  };
  const Case cases[] = {
      {"tampered archive", [&] { offer("0.2.0", package, key); server.set("/pkg.tar.gz", {200, tampered}); }, "",
       "does not verify"},
      {"wrong key", [&] { offer("0.2.0", package, TestKeyPair::make()); }, "", "signed with another key"},
      {"older version", [&] { offer("0.0.1", package, key); }, "", "not newer than the running 0.1.0"},
      {"unreachable server", [] {}, "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/u",
       "cannot fetch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    HostProcess host(program(), {}, environment(c.endpoint));
    const auto line = host.next_report("update-failed");
    ASSERT_TRUE(line) << host.stderr_text();
    const std::string text = line->get<std::string>();
    EXPECT_TRUE(text.starts_with("Update check failed: ")) << text;
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
    EXPECT_EQ(fs::read_symlink(root / "current"), "velto-0.1.0");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
    EXPECT_TRUE(host.reports_so_far("installed").empty());
    EXPECT_EQ(host.terminate(), 0) << host.stderr_text();
  }
}

// True when this process could take the instance lock in `folder` (then released at once): no
// instance, running or ending, holds it.
bool instance_lock_free(const std::string& folder) {
  const int fd = ::open((folder + "/instance.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// The state letter of `pid` in /proc ('Z' once it has ended and waits to be reaped).
char state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// The program is asked to end while an update's self-check hangs, having started a process in a
// session of its own. Held up at its end (the check's supervisor is stopped here, so ending the
// check waits), the program has already let go of the single-instance lock: a new launch starts
// an instance of its own instead of handing over to one that is going away. Once the supervisor
// goes on, the program ends with status 0, and nothing the check started is left.
TEST_F(UpdateWindow, QuittingDuringAHungSelfCheckEndsItAndLetsANewLaunchStart) {
  const fs::path pids = fs::path(dir.path()) / "pids";
  fs::create_directories(pids);
  offer("0.2.0", testing::make_package({{"./bin/velto-shell-host", testing::hanging_program(pids), 0755}}), key);
  HostProcess host(program(), {}, environment());
  const auto started = testing::started_pids(pids);
  ASSERT_EQ(started.size(), 2u) << host.stderr_text();
  const pid_t check = testing::parent_of(started[1]);  // the program's self-check, parent of the group's sleep
  const pid_t supervisor = testing::parent_of(check);
  ASSERT_GT(supervisor, 1);
  ASSERT_NE(supervisor, host.pid());
  ASSERT_EQ(testing::parent_of(supervisor), host.pid());

  ASSERT_EQ(::kill(supervisor, SIGSTOP), 0);
  ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
  const std::string instance_folder = dir.path() + "/run/com.kestrum.Velto";
  bool free = false;
  for (int i = 0; i < 200 && !free; ++i) {
    free = instance_lock_free(instance_folder);
    if (!free) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const char state = state_of(host.pid());
  ::kill(supervisor, SIGCONT);
  EXPECT_TRUE(free) << "the ending program kept the single-instance lock";
  EXPECT_NE(state, 'Z') << "the program had already ended: nothing showed the order of its end";

  HostProcess next(program(), {}, HostEnvironment{dir.path(), {"VK_ICD_FILENAMES=" + std::string(kLavapipe)}});
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.stderr_text();
  for (const pid_t pid : started) EXPECT_TRUE(testing::ended(pid)) << pid;
  EXPECT_TRUE(testing::ended(check));
  EXPECT_EQ(fs::read_symlink(root / "current"), "velto-0.1.0");
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
  // The new launch became an instance: its page runs.
  EXPECT_TRUE(next.next_report("current")) << next.stderr_text();
  EXPECT_EQ(next.terminate(), 0) << next.stderr_text();
}

}  // namespace
}  // namespace velto
