#pragma once
// A test that pulls a mixer as the output device would does it on a thread raised as the device's
// own thread is (realtime where the system permits it): on a busy machine it then keeps the
// device's pace, as the pumps keep theirs, instead of pulling whenever the scheduler lets it.

#include <thread>
#include <utility>

#include "rework/audio_output/sound_thread_priority.h"

namespace velto::audio::testing {

// The realtime priority the output device's thread asks for.
inline constexpr int kDeviceThreadPriority = 2;

// Runs `body` on a thread raised like the output device's, and waits for it to end.
template <class Body>
void on_device_thread(Body&& body) {
  std::thread([&body] {
    (void)raise_sound_thread_priority(kDeviceThreadPriority);
    std::forward<Body>(body)();
  }).join();
}

}  // namespace velto::audio::testing
