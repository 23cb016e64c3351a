// Quitting does not wait for a decode under way: a far request in a long file with one key frame
// decodes thousands of pictures, and once the blocking pool that runs it shuts down it gives up
// between two packets.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

#include "fixtures.h"
#include "rework/video/video_decoder.h"
#include "runtime/blocking_pool.h"
#include "runtime/job_stop.h"

namespace velto::media {
namespace {

using namespace std::chrono_literals;
using testing::fixture;

constexpr std::int64_t kFarFrame = 7000;  // 280 s into the five minutes

// Inside a job: waits until the pool's shutdown has begun (a minute at most, as a guard).
void wait_for_pool_stop() {
  const auto give_up = std::chrono::steady_clock::now() + 1min;
  while (!blocking_pool_stopping() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
}

TEST(DecodeStop, AFarDecodeGivesUpOnceItsPoolShutsDown) {
  Result<VideoDecoder> opened = VideoDecoder::open(fixture("long_one_key.mp4"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  VideoDecoder& decoder = *opened;
  EXPECT_FALSE(blocking_pool_stopping()) << "not a pool's thread";

  BlockingPool pool(BlockingPool::Options{.threads = 1});
  int packets = 0;
  std::promise<void> under_way;
  std::optional<std::optional<Result<FramePtr>>> result;
  pool.post(BlockingJob([&] {
    // The check counts the packets; at the hundredth the test shuts the pool down.
    const std::function<bool()> counting = [&] {
      if (++packets == 100) {
        under_way.set_value();
        wait_for_pool_stop();
      }
      return false;
    };
    result.emplace(decoder.get_at_cancellable(kFarFrame, counting));
  }));
  under_way.get_future().wait();
  pool.shutdown();  // returns once the job has ended

  ASSERT_TRUE(result.has_value()) << "the job ran to its end";
  EXPECT_FALSE(result->has_value()) << "the decode gave up";
  EXPECT_LT(packets, 110) << "it stopped at once, not after thousands of packets";

  // Outside the pool the decoder goes on: the request seeks again and finds its frame.
  Result<FramePtr> later = decoder.get_at(kFarFrame);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_NEAR(static_cast<double>(later.value()->best_effort_timestamp) * av_q2d(decoder.time_base()), 280.0, 0.001);
}

TEST(DecodeStop, ADecodeThatStartsAfterTheShutdownBeganGivesTheStopError) {
  Result<VideoDecoder> opened = VideoDecoder::open(fixture("long_one_key.mp4"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  BlockingPool pool(BlockingPool::Options{.threads = 1});
  std::promise<void> started;
  std::optional<Result<FramePtr>> result;
  pool.post(BlockingJob([&] {
    started.set_value();
    wait_for_pool_stop();
    result.emplace(opened->get_at(kFarFrame));
  }));
  started.get_future().wait();
  pool.shutdown();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error(), kDecodeStopped);
}

}  // namespace
}  // namespace velto::media
