#include "rework/audio_output/sound_thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velto::audio {

namespace {

// The nice value asked for without realtime scheduling: well ahead of ordinary work.
constexpr int kRaisedNice = -10;

bool set_nice(pid_t thread, int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0; }

}  // namespace

SoundThreadPriority raise_sound_thread_priority(int realtime_priority) {
  sched_param param{};
  param.sched_priority =
      std::clamp(realtime_priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
  // pid 0 is the calling thread.
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return SoundThreadPriority::realtime;
  // setpriority with PRIO_PROCESS and a thread id sets that thread alone on Linux. Without the
  // right to any nice value, the lowest that the nice limit grants (20 - the limit). The normal
  // policy's reset-on-fork flag (which any thread may set) gives the threads it starts a nice
  // value of 0 again.
  param.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
  const pid_t self = gettid();
  if (set_nice(self, kRaisedNice)) return SoundThreadPriority::raised;
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SoundThreadPriority::unchanged;
  const int lowest = std::max(20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)), kRaisedNice);
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (errno != 0 || lowest >= current) return SoundThreadPriority::unchanged;
  return set_nice(self, lowest) ? SoundThreadPriority::raised : SoundThreadPriority::unchanged;
}

}  // namespace velto::audio
