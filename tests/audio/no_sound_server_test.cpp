// The output device where no sound server runs, on a machine so loaded that a thread the program
// creates starts more than a second late: the output goes on without sound, waiting for a server,
// and the program lives on.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "late_thread_start.h"
#include "rework/audio_output/output_device.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;

TEST(NoSoundServerDeathTest, TheOutputWaitsForAServerAndTheProgramLivesWhileThreadsStartLate) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string nowhere = "unix:" + (std::filesystem::path(::testing::TempDir()) / "no-sound-server" / "native").string();
  EXPECT_EXIT(
      {
        ::setenv("PULSE_SERVER", nowhere.c_str(), 1);
        testing::start_threads_late(1500ms);
        {
          const AudioOutput output = open_audio_output(true);
          // The start-up's attempt and the watcher's next ones, each thread started late.
          std::this_thread::sleep_for(4s);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velto::audio
