// A decoder open that its task stops waiting for (an abort, the runtime shutting down) ends
// quietly: no line on standard error, no failed task. The open job is held behind a busy
// blocking pool, so the stop always comes while the open is pending.

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "eventually.h"
#include "rework/engine/clip_sources.h"
#include "runtime/runtime.h"

namespace velto::engine {
namespace {

using namespace std::chrono_literals;

using velto::testing::eventually;

TEST(DecoderOpenStop, AbortOrShutdownDuringAnOpenEndsQuietly) {
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "abort");
    testing::RecordingSink events;
    Runtime runtime(Runtime::Options{.workers = 2, .blocking_threads = 1, .slow_job_after = 3600s});
    auto shared = std::make_shared<EngineShared>(runtime, events, std::make_shared<SilentAudioPlayback>(),
                                                 std::make_shared<testing::RecordingGpu>());
    // The pool's one thread is busy until the open has been given up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy_started;
    runtime.spawn([&runtime, released, &busy_started]() -> asio::awaitable<void> {
      auto job = [released, &busy_started] {
        busy_started.set_value();
        released.wait();
      };
      (void)co_await runtime.run_blocking(std::move(job));
    });
    busy_started.get_future().wait();

    ::testing::internal::CaptureStderr();
    std::promise<bool> got_decoder;
    TaskHandle opening = runtime.spawn([shared, &got_decoder]() -> asio::awaitable<void> {
      auto decoder = co_await decoder_for(*shared, shared->sequence.load(), DecoderKey{"track", "asset"},
                                          testing::fixture_path("h264_bframes.mp4"), "clip");
      got_decoder.set_value(decoder != nullptr);
    });
    ASSERT_TRUE(eventually([&] { return runtime.blocking_stats().queued == 1; }));
    std::thread releaser;
    if (shutdown) {
      // Shutdown lets the running job finish: release it once the opening task has ended.
      releaser = std::thread([&] {
        eventually([&] { return opening.is_finished(); });
        release.set_value();
      });
      runtime.shutdown();
    } else {
      opening.abort();
      ASSERT_TRUE(eventually([&] { return opening.is_finished(); }));
      release.set_value();
      runtime.shutdown();
    }
    if (releaser.joinable()) releaser.join();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("video decoder open task panicked"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("runtime: task failed"), std::string::npos) << printed;
    // The task ended without a decoder (or never got past the wait).
    auto answer = got_decoder.get_future();
    if (answer.wait_for(0s) == std::future_status::ready) {
      EXPECT_FALSE(answer.get());
    }
  }
}

}  // namespace
}  // namespace velto::engine
