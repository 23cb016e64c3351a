#pragma once
// Scheduling for the threads that keep sound flowing (the output device's, the audio pumps): a
// sound thread that waits for a CPU while other work runs leaves the device nothing to play, which
// is heard as a dropout. Such a thread is raised as far as the system permits, quietly: realtime
// round-robin scheduling at a low priority (the device's thread only: a pump reads and decodes
// files), else a larger share of the CPU (a lower nice value), else it stays as it is. Where the
// process may not raise its threads itself (an ordinary desktop user: no realtime priority, nice
// limit 0), the desktop's realtime service is asked for the same, as desktop sound programs do.

#include "platform/realtime_kit.h"

namespace velto::audio {

enum class SoundThreadPriority { realtime, raised, unchanged };

// Raises the calling thread. `realtime_priority` is the realtime priority to ask for (1 to 99):
// a low one, so that the sound server's and the kernel's own threads come first. Threads and
// processes that the thread starts afterwards get the normal scheduling back. Any thread.
//
// `service`: the realtime service to ask when the process's own rights do not reach (the system
// bus's when not named; none to ask none). The thread becomes realtime only once the process's
// RLIMIT_RTTIME (the CPU time a realtime thread may take without blocking) is guarded, so that a
// thread that runs past it is lowered rather than the process killed; the service also needs the
// limit within its own, to which it is lowered first, for the whole process, where it is higher (by
// default there is none). See platform/realtime_run_limit.h.
SoundThreadPriority raise_sound_thread_priority(int realtime_priority);
SoundThreadPriority raise_sound_thread_priority(int realtime_priority, RealtimeService* service);

// Raises the calling thread without realtime scheduling: a larger share of the CPU (a lower nice
// value) as far as the system or the service permits, else it stays as it is. For a thread that
// reads or decodes files for sound (an audio pump): such work may compute long without blocking,
// which a realtime thread must never do. Threads it starts afterwards get the normal scheduling
// back. Any thread.
SoundThreadPriority raise_sound_thread_share();
SoundThreadPriority raise_sound_thread_share(RealtimeService* service);

}  // namespace velto::audio
