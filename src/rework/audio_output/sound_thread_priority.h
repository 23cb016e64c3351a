#pragma once
// Scheduling for the threads that keep sound flowing (the audio pumps, the output device's): a
// sound thread that waits for a CPU while other work runs leaves the device nothing to play, which
// is heard as a dropout. Such a thread is raised as far as the system permits, quietly: realtime
// round-robin scheduling at a low priority, else a larger share of the CPU (a lower nice value),
// else it stays as it is.

namespace velto::audio {

enum class SoundThreadPriority { realtime, raised, unchanged };

// Raises the calling thread. `realtime_priority` is the realtime priority to ask for (1 to 99):
// a low one, so that the sound server's and the kernel's own threads come first. Threads and
// processes that the thread starts afterwards get the normal scheduling back. Any thread.
SoundThreadPriority raise_sound_thread_priority(int realtime_priority);

}  // namespace velto::audio
