#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/handover_server.h"
#include "platform/line_throttle.h"
#include "platform/single_instance.h"
#include "platform/xdg_dirs.h"
#include "temp_dir.h"

namespace velto {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

std::unique_ptr<InstanceListener> claim_first(const std::string& folder) {
  auto claim = claim_single_instance(folder, Launch{"/", {"/usr/bin/velto"}});
  EXPECT_TRUE(claim) << (claim ? "" : claim.error());
  auto* listener = std::get_if<std::unique_ptr<InstanceListener>>(&claim.value());
  EXPECT_NE(listener, nullptr);
  return listener != nullptr ? std::move(*listener) : nullptr;
}

// The first instance's reading side: what its hand-over server passed on, in order.
class Received {
 public:
  explicit Received(std::unique_ptr<InstanceListener> listener, HandoverOptions options = {})
      : server_(std::move(listener),
                HandoverHandlers{[this](Launch l) { push(std::move(l)); },
                                 [this](HandoverFailure kind, const std::string& text) { push(Failure{kind, text}); }},
                options) {}

  struct Failure {
    HandoverFailure kind;
    std::string text;
  };
  using Item = std::variant<Launch, Failure>;

  // The next launch or failure; nullopt when none came within `limit`.
  std::optional<Item> next(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return !items_.empty(); })) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  Launch next_launch() {
    auto item = next();
    EXPECT_TRUE(item && std::holds_alternative<Launch>(*item));
    return item && std::holds_alternative<Launch>(*item) ? std::get<Launch>(*item) : Launch{};
  }
  Failure next_failure() {
    auto item = next();
    EXPECT_TRUE(item && std::holds_alternative<Failure>(*item));
    return item && std::holds_alternative<Failure>(*item) ? std::get<Failure>(*item) : Failure{};
  }

 private:
  void push(Item item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  HandoverServer server_;  // last: stops before the queue goes
};

UniqueFd raw_connect(const std::string& folder) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = folder + "/instance.sock";
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

TEST(SingleInstance, SecondLaunchHandsOverItsWorkingDirectoryAndArguments) {
  TempDir dir;
  Received first(claim_first(dir.path()));

  const Launch second{"/home/u/some|dir", {"/usr/bin/velto", "velto://auth-callback?token=x", "a|b"}};
  auto outcome = claim_single_instance(dir.path(), second);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
  EXPECT_EQ(first.next_launch(), second);
}

// A command line too large to hand over still starts a first instance, and as a later launch it
// still brings the running one to the front, without its arguments.
TEST(SingleInstance, LaunchesOverTheCapsStartOrHandOverWithoutArguments) {
  const Launch oversized[] = {
      {"/home/u", std::vector<std::string>(kMaxLaunchFrames + 1, "/home/u/clip.mp4")},
      {"/home/u", {"/usr/bin/velto", "velto://auth-callback?token=" + std::string(kMaxLaunchMessageBytes, 'x')}},
  };
  for (const auto& launch : oversized) {
    TempDir dir;
    auto alone = claim_single_instance(dir.path(), launch);
    ASSERT_TRUE(alone) << alone.error();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*alone));

    TempDir other;
    Received later_first(claim_first(other.path()));
    auto outcome = claim_single_instance(other.path(), launch);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    EXPECT_EQ(later_first.next_launch(), (Launch{"/home/u", {launch.args.front()}}));
  }
}

TEST(SingleInstance, AfterTheFirstEndsTheNextLaunchIsFirst) {
  TempDir dir;
  claim_first(dir.path()).reset();
  EXPECT_TRUE(claim_first(dir.path()));
}

TEST(SingleInstance, LockHeldWithoutListenerRunsAloneAfterRetrying) {
  TempDir dir;
  UniqueFd lock(::open((dir.path() + "/instance.lock").c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  ClaimOptions quick;
  quick.attempts = 3;
  quick.retry_delay = 1ms;
  auto claim = claim_single_instance(dir.path(), Launch{"/", {"velto"}}, quick);
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_TRUE(std::holds_alternative<RunWithoutListener>(*claim));
}

TEST(SingleInstance, BadMessagesAreDroppedAndTheListenerGoesOn) {
  TempDir dir;
  Received first(claim_first(dir.path()), HandoverOptions{200ms, 16});
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool close_after;
    HandoverFailure kind;
    const char* text;
  };
  const Case cases[] = {
      {{0xff, 0xff, 0xff, 0x7f}, false, HandoverFailure::Oversized, "hand-over message exceeds the size limit"},
      {{}, false, HandoverFailure::Incomplete, "hand-over message did not arrive within 200 ms"},
      {{12, 0, 0}, true, HandoverFailure::Incomplete, "hand-over message is truncated"},
      {{8, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}, false, HandoverFailure::Malformed, "hand-over message is truncated"},
  };
  for (const auto& c : cases) {
    auto fd = raw_connect(dir.path());
    if (!c.bytes.empty()) {
      ASSERT_EQ(::send(fd.get(), c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    }
    if (c.close_after) fd.reset();
    auto failure = first.next_failure();
    EXPECT_EQ(failure.kind, c.kind) << c.text;
    EXPECT_EQ(failure.text, c.text);
  }
  const Launch good{"/", {"/usr/bin/velto"}};
  auto handed = claim_single_instance(dir.path(), good);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
  EXPECT_EQ(first.next_launch(), good);
}

// A client that trickles its message one byte at a time is dropped when its message's deadline
// passes, however often bytes come; silent connections beyond the cap make room for new ones; a
// real launch is taken meanwhile.
TEST(SingleInstance, SlowAndSilentClientsDoNotHoldUpARealLaunch) {
  TempDir dir;
  Received first(claim_first(dir.path()), HandoverOptions{600ms, 8});

  std::atomic<bool> stop{false};
  std::atomic<bool> trickler_dropped{false};
  std::thread trickler([&] {
    auto fd = raw_connect(dir.path());
    const std::uint8_t prefix[4] = {100, 0, 0, 0};
    for (int i = 0; i < 400 && !stop; ++i) {  // a byte every 50 ms, far within any per-read limit
      if (::send(fd.get(), &prefix[std::min(i, 3)], 1, MSG_NOSIGNAL) != 1) {
        trickler_dropped = true;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 30; ++i) silent.push_back(raw_connect(dir.path()));

  const Launch real{"/home/u", {"/usr/bin/velto", "velto://auth-callback"}};
  auto handed = claim_single_instance(dir.path(), real);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));

  bool launched = false;
  int dropped = 0;
  while (auto item = first.next(3s)) {
    if (std::holds_alternative<Launch>(*item)) {
      EXPECT_EQ(std::get<Launch>(*item), real);
      launched = true;
    } else {
      const auto kind = std::get<Received::Failure>(*item).kind;
      dropped += kind == HandoverFailure::TooMany || kind == HandoverFailure::Incomplete;
    }
    if (launched && trickler_dropped) break;
  }
  stop = true;
  trickler.join();
  EXPECT_TRUE(launched);
  EXPECT_TRUE(trickler_dropped) << "a client trickling bytes kept its connection";
  EXPECT_GE(dropped, 24);  // the trickler and the silent clients: pushed out or timed out
}

TEST(LineThrottle, EachKindPassesAtMostOncePerInterval) {
  LineThrottle throttle(std::chrono::seconds(1));
  const auto t0 = LineThrottle::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    int kind;
    std::chrono::milliseconds at;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {1, 0ms, "a"},
      {1, 10ms, std::nullopt},
      {2, 20ms, "a"},  // another kind is not held back
      {1, 500ms, std::nullopt},
      {1, 1000ms, "a (2 more like it held back)"},
      {1, 1500ms, std::nullopt},
      {1, 2600ms, "a (1 more like it held back)"},
      {1, 3700ms, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(throttle.admit(c.kind, "a", t0 + c.at), c.line) << c.at.count();
}

TEST(SingleInstance, FolderMustBePrivate) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  auto folder = prepare_instance_folder("com.example.Test");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, dir.path() + "/com.example.Test");
  struct stat st{};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
  EXPECT_FALSE(prepare_instance_folder("com.example.Test"));

  ASSERT_EQ(::symlink("/tmp", (dir.path() + "/com.example.Link").c_str()), 0);
  EXPECT_FALSE(prepare_instance_folder("com.example.Link"));
  ::unsetenv("XDG_RUNTIME_DIR");
}

// A missing runtime dir is made; one that cannot hold the folder is passed over as if it were
// unset, by the whole process: the folder goes under the user's cache folder. With no place left
// at all, the caller learns why from one text.
TEST(SingleInstance, FolderFallsBackWhenTheRuntimeDirIsUnusable) {
  TempDir dir;
  const std::string file = dir.path() + "/a-file";
  std::ofstream(file) << "x";
  const std::string read_only = ::geteuid() == 0 ? "/sys" : dir.path() + "/read-only";
  if (::geteuid() != 0) ::mkdir(read_only.c_str(), 0500);
  const std::string cache = dir.path() + "/cache";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const std::string fallback = cache + "/com.example.Test/instance";

  ::setenv("XDG_RUNTIME_DIR", (dir.path() + "/missing/run").c_str(), 1);
  settle_runtime_dir();
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), (dir.path() + "/missing/run").c_str());
  auto made = prepare_instance_folder("com.example.Test");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, dir.path() + "/missing/run/com.example.Test");
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() + "/missing/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  for (const std::string& runtime : {file, read_only}) {
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto folder = prepare_instance_folder("com.example.Test");
    ASSERT_TRUE(folder) << runtime << ": " << folder.error();
    EXPECT_EQ(*folder, fallback) << runtime;
    settle_runtime_dir();
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr) << runtime;
  }

  ::setenv("XDG_RUNTIME_DIR", read_only.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", file.c_str(), 1);  // no folder can be made there either
  auto none = prepare_instance_folder("com.example.Test");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("cannot create " + read_only + "/com.example.Test"), std::string::npos) << none.error();
  EXPECT_NE(none.error().find("cannot create " + file + "/com.example.Test/instance"), std::string::npos)
      << none.error();
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_RUNTIME_DIR");
}

// A runtime dir that other users can write in counts as none: another user could make the
// instance folder there first. The folder goes under the user's own cache folder, also when that
// user did (only root can stage a folder of another user's here).
TEST(SingleInstance, ARuntimeDirOthersCanWriteIsPassedOver) {
  TempDir dir;
  const std::string cache = dir.path() + "/cache";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const std::string fallback = cache + "/com.example.Test/instance";
  struct Case {
    const char* name;
    mode_t mode;
    bool taken_by_another_user;  // the instance folder is there already, another user's
    bool private_runtime;        // the folder goes in the runtime dir
  };
  const Case cases[] = {
      {"shared", 01777, false, false},
      {"shared-taken", 01777, true, false},
      {"world-writable", 0777, false, false},
      {"group-writable", 0770, false, false},
      {"readable-by-others", 0755, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.taken_by_another_user && ::geteuid() != 0) continue;
    const std::string runtime = dir.path() + "/" + c.name;
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), c.mode), 0);
    if (c.taken_by_another_user) {
      const std::string taken = runtime + "/com.example.Test";
      ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
      ASSERT_EQ(::chown(taken.c_str(), 4242, 4242), 0);
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto folder = prepare_instance_folder("com.example.Test");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.private_runtime ? runtime + "/com.example.Test" : fallback);
    struct stat st{};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("XDG_CACHE_HOME");
}

// Without a runtime dir the folder is the user's own, in the cache folder under the home, never
// one in a folder every user can write: another user who made the old shared place first (mode
// 0777) changes nothing.
TEST(SingleInstance, WithoutARuntimeDirTheFolderIsInTheUsersOwnCache) {
  TempDir dir;
  const std::string tmp = dir.path() + "/tmp";
  ::mkdir(tmp.c_str(), 01777);
  const std::string taken = tmp + "/com.example.Test-" + std::to_string(::geteuid());
  ::mkdir(taken.c_str(), 0777);
  ::chmod(taken.c_str(), 0777);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  struct Case {
    const char* cache;  // XDG_CACHE_HOME; nullptr: unset
    std::string folder;
  };
  const Case cases[] = {
      {nullptr, dir.path() + "/home/.cache/com.example.Test/instance"},
      {"/cache-home", dir.path() + "/cache-home/com.example.Test/instance"},
  };
  for (const auto& c : cases) {
    if (c.cache != nullptr) {
      ::setenv("XDG_CACHE_HOME", (dir.path() + c.cache).c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
    auto folder = prepare_instance_folder("com.example.Test");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("TMPDIR");
  ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace velto
