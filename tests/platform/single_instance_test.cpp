#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>

#include <cstring>
#include <future>

#include "platform/single_instance.h"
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

// Waits until the listener has a connection, then reads it.
Result<std::optional<Launch>> accept_next(InstanceListener& listener, std::chrono::milliseconds timeout = 1000ms) {
  pollfd pfd{listener.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 10000), 1);
  return listener.accept_launch(timeout);
}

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
  auto first = claim_first(dir.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->accept_launch()->has_value());  // nothing pending: answers at once

  const Launch second{"/home/u/some|dir", {"/usr/bin/velto", "velto://auth-callback?token=x", "a|b"}};
  auto handing = std::async(std::launch::async, [&] { return claim_single_instance(dir.path(), second); });
  auto received = accept_next(*first);
  ASSERT_TRUE(received) << received.error();
  ASSERT_TRUE(received->has_value());
  EXPECT_EQ(**received, second);
  auto outcome = handing.get();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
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
    auto& first = std::get<std::unique_ptr<InstanceListener>>(*alone);

    TempDir other;
    auto later_first = claim_first(other.path());
    auto handing = std::async(std::launch::async, [&] { return claim_single_instance(other.path(), launch); });
    auto received = accept_next(*later_first);
    ASSERT_TRUE(received) << received.error();
    ASSERT_TRUE(received->has_value());
    EXPECT_EQ(**received, (Launch{"/home/u", {launch.args.front()}}));
    auto outcome = handing.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    first.reset();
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
  auto first = claim_first(dir.path());
  ASSERT_TRUE(first);

  {  // a length prefix over the cap
    auto fd = raw_connect(dir.path());
    const std::uint8_t prefix[4] = {0xff, 0xff, 0xff, 0x7f};
    ASSERT_EQ(::send(fd.get(), prefix, 4, 0), 4);
    auto r = accept_next(*first);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("size limit"), std::string::npos) << r.error();
  }
  {  // a peer that connects and stalls
    auto fd = raw_connect(dir.path());
    auto r = accept_next(*first, 50ms);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("truncated"), std::string::npos) << r.error();
  }
  {  // a well-formed prefix with a malformed body
    auto fd = raw_connect(dir.path());
    const std::uint8_t msg[] = {8, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0};
    ASSERT_EQ(::send(fd.get(), msg, sizeof msg, 0), static_cast<ssize_t>(sizeof msg));
    EXPECT_FALSE(accept_next(*first));
  }
  const Launch good{"/", {"/usr/bin/velto"}};
  auto handing = std::async(std::launch::async, [&] { return claim_single_instance(dir.path(), good); });
  auto r = accept_next(*first);
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ(**r, good);
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handing.get()));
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

}  // namespace
}  // namespace velto
