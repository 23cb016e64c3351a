/*
 * Tests StateRegistry, which keeps one shared object per type where the first registration stays,
 * and BackendReady, whose status settles once from pending and then ignores later calls.
 */
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/backend_ready.h"
#include "runtime/state_registry.h"

namespace velto {
namespace {

struct Incomplete;  // looked up only, never defined
struct Flag {
  int id = 0;
};

TEST(StateRegistry, OneObjectPerTypeAndTheFirstStays) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<Flag>(), nullptr);
  // get works for a type that is never defined.
  EXPECT_EQ(registry.get<Incomplete>(), nullptr);
  EXPECT_TRUE(registry.manage(std::make_shared<Flag>(Flag{1})));
  EXPECT_FALSE(registry.manage(std::make_shared<Flag>(Flag{2})));
  // A null pointer is refused, so BackendReady stays absent.
  EXPECT_FALSE(registry.manage(std::shared_ptr<BackendReady>()));
  ASSERT_NE(registry.get<Flag>(), nullptr);
  EXPECT_EQ(registry.get<Flag>()->id, 1);
  EXPECT_EQ(registry.get<BackendReady>(), nullptr);
}

TEST(BackendReady, SettlesOnceAndNeverGoesBack) {
  BackendReady ok;
  EXPECT_EQ(ok.status(), BackendReady::Status::pending);
  ok.set_ready();
  ok.set_failed("device: lost");
  EXPECT_EQ(ok.status(), BackendReady::Status::ready);

  BackendReady failed;
  // The failure is set on another thread; the later set_ready is ignored, and failure() adds a
  // prefix to the message.
  std::thread writer([&] { failed.set_failed("adapter: no suitable adapter"); });
  writer.join();
  failed.set_ready();
  EXPECT_EQ(failed.status(), BackendReady::Status::failed);
  EXPECT_EQ(failed.failure(), "backend start-up failed: adapter: no suitable adapter");
}

}  // namespace
}  // namespace velto
