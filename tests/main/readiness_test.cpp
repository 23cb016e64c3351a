/*
 * Checks the wait_for_backend_ready handler against a shared BackendReady flag. ReadyHarness puts
 * the real handler in place of the recorded one and registers the flag with the registry, so a
 * test can set it ready or failed while calls are pending. The tests cover an immediate null
 * answer, two pending waits released together, and a failure text that rejects both a pending wait
 * and later calls.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dispatcher_harness.h"
#include "main/handlers/readiness.h"

namespace velto::testing {
namespace {

using nlohmann::json;

struct ReadyHarness : Harness {
  // ready is a member initialized after the Harness base and before this constructor body runs, so
  // registry.manage receives the BackendReady that was just made.
  ReadyHarness() : Harness(with_real_wait()) { registry.manage(ready); }
  static TestHandlers with_real_wait() {
    auto h = recording_handlers();
    h.wait_for_backend_ready = wait_for_backend_ready;
    return h;
  }
  std::shared_ptr<BackendReady> ready = std::make_shared<BackendReady>();
};

TEST(Readiness, AnswersNullAtOnceWhenAlreadySet) {
  ReadyHarness harness;
  harness.ready->set_ready();
  const Answer a = harness.call("wait_for_backend_ready", json::object());
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
}

TEST(Readiness, WaitersAnswerOnceTheFlagIsSet) {
  ReadyHarness harness;
  auto first = harness.send("wait_for_backend_ready", json::object());
  auto second = harness.send("wait_for_backend_ready", json::object());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several polls
  // Both pending waits must still have a count of 0 before the flag is set.
  EXPECT_EQ(first->count() + second->count(), 0u);
  harness.ready->set_ready();
  for (auto& box : {first, second}) {
    const Answer a = box->wait();
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
  }
}

TEST(Readiness, AFailedStartUpRejectsInsteadOfHanging) {
  ReadyHarness harness;
  auto waiting = harness.send("wait_for_backend_ready", json::object());
  harness.ready->set_failed("adapter: no adapter can present to the surface");
  const std::string text = "backend start-up failed: adapter: no adapter can present to the surface";
  EXPECT_EQ(waiting->wait().value, json(text));
  EXPECT_FALSE(waiting->wait().ok);
  // A call made after the failure is rejected at once with the same text.
  EXPECT_EQ(harness.call("wait_for_backend_ready", json::object()).value, json(text));
}

}  // namespace
}  // namespace velto::testing
