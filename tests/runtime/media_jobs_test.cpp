// The media commands' jobs on the program's own pool settings, with more stuck jobs than the pool
// has ordinary threads (files on a mount that stopped answering): an import and a thumbnail of
// readable files still answer while those are stuck.

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rework/import_paths/parallel_import.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "runtime/runtime.h"

namespace velto {
namespace {

using namespace std::chrono_literals;

TEST(MediaJobs, ImportAndThumbnailAnswerWhileOtherFilesAreStuck) {
  Runtime runtime;
  const unsigned stuck_count = Runtime::Options{}.blocking_threads + 2;
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  std::atomic<unsigned> stuck_started = 0;
  std::atomic<unsigned> stuck_finished = 0;
  std::vector<std::promise<void>> stuck_answered(stuck_count);
  for (auto& answered : stuck_answered) {
    runtime.spawn([&, gate]() -> asio::awaitable<void> {
      auto job = [&, gate] {
        ++stuck_started;
        gate.wait();
        ++stuck_finished;
      };
      co_await runtime.run_blocking(std::move(job));
      answered.set_value();
    });
  }

  // All of them are in the pool before the media jobs come.
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    const auto stats = runtime.blocking_stats();
    if (stats.running + stats.queued == stuck_count) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    std::this_thread::sleep_for(5ms);
  }

  std::promise<std::string> imported;
  const std::vector<std::string> files = {std::string(VELTO_MEDIA_FIXTURES) + "/h264_bframes.mp4",
                                          std::string(VELTO_MEDIA_FIXTURES) + "/silence.wav"};
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto found = co_await media::import_paths_in_parallel(runtime, files);
    imported.set_value(!found ? "err: " + found.error() : std::to_string(found->media.size()) + " files");
  });
  std::promise<std::string> thumbnail;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto job = [] { return media::generate_thumbnail(std::string(VELTO_MEDIA_FIXTURES) + "/h264.mkv", 1.0, std::nullopt); };
    auto made = co_await runtime.run_blocking(std::move(job));
    thumbnail.set_value(!made ? "err: " + made.error() : !*made ? "err: " + made->error() : "made");
  });

  auto import_answer = imported.get_future();
  auto thumbnail_answer = thumbnail.get_future();
  ASSERT_EQ(import_answer.wait_for(120s), std::future_status::ready);
  ASSERT_EQ(thumbnail_answer.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(import_answer.get(), "2 files");
  EXPECT_EQ(thumbnail_answer.get(), "made");
  EXPECT_EQ(stuck_finished, 0U);
  // The pool serves its queue in order: every stuck job had started on a thread of its own.
  EXPECT_GE(runtime.blocking_stats().peak_threads, stuck_count);

  open_gate.set_value();
  for (auto& answered : stuck_answered) answered.get_future().get();
  EXPECT_EQ(stuck_started, stuck_count);
}

}  // namespace
}  // namespace velto
