#include "rework/audio_output/sound_thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/realtime_run_limit.h"

namespace velto::audio {

namespace {

// The nice value asked for without realtime scheduling: well ahead of ordinary work.
constexpr int kRaisedNice = -10;

bool set_nice(pid_t thread, int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0; }

// The service's limits, asked once per raise.
class ServiceLimits {
 public:
  explicit ServiceLimits(RealtimeService* service) : service_(service) {}
  RealtimeService* service() const { return service_; }
  const RealtimeLimits* get() {
    if (service_ == nullptr) return nullptr;
    if (!asked_) {
      asked_ = true;
      if (Result<RealtimeLimits> limits = service_->limits()) limits_ = *limits;
    }
    return limits_ ? &*limits_ : nullptr;
  }

 private:
  RealtimeService* service_;
  bool asked_ = false;
  std::optional<RealtimeLimits> limits_;
};

bool service_realtime(ServiceLimits& service, int realtime_priority) {
  const RealtimeLimits* limits = service.get();
  if (limits == nullptr || limits->max_realtime_priority < 1) return false;
  const int priority = std::clamp(realtime_priority, 1, limits->max_realtime_priority);
  if (!guard_realtime_run(limits->rttime_usec_max)) return false;
  return service.service()->make_thread_realtime(getpid(), gettid(), static_cast<std::uint32_t>(priority)).ok();
}

bool service_nice(ServiceLimits& service) {
  const RealtimeLimits* limits = service.get();
  if (limits == nullptr) return false;
  const int nice = std::max(kRaisedNice, limits->min_nice_level);
  if (nice >= 0) return false;
  return service.service()->make_thread_high_priority(getpid(), gettid(), nice).ok();
}

// A larger share of the CPU for the calling thread, with the normal scheduling.
SoundThreadPriority raise_share(ServiceLimits& asked) {
  // setpriority with PRIO_PROCESS and a thread id sets that thread alone on Linux. Without the
  // right to any nice value, the service's, else the lowest that the nice limit grants (20 - the
  // limit). The normal policy's reset-on-fork flag (which any thread may set) gives the threads it
  // starts a nice value of 0 again.
  sched_param param{};
  sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
  const pid_t self = gettid();
  if (set_nice(self, kRaisedNice)) return SoundThreadPriority::raised;
  if (service_nice(asked)) return SoundThreadPriority::raised;
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SoundThreadPriority::unchanged;
  const int lowest = std::max(20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)), kRaisedNice);
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (errno != 0 || lowest >= current) return SoundThreadPriority::unchanged;
  return set_nice(self, lowest) ? SoundThreadPriority::raised : SoundThreadPriority::unchanged;
}

}  // namespace

SoundThreadPriority raise_sound_thread_priority(int realtime_priority) {
  return raise_sound_thread_priority(realtime_priority, &system_realtime_service());
}

SoundThreadPriority raise_sound_thread_priority(int realtime_priority, RealtimeService* service) {
  sched_param param{};
  param.sched_priority =
      std::clamp(realtime_priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
  // pid 0 is the calling thread. Never realtime without the guard against the run limit.
  if (guard_realtime_run() && sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
    return SoundThreadPriority::realtime;
  }
  ServiceLimits asked(service);
  // The service sets the reset-on-fork flag itself.
  if (service_realtime(asked, realtime_priority)) return SoundThreadPriority::realtime;
  return raise_share(asked);
}

SoundThreadPriority raise_sound_thread_share() { return raise_sound_thread_share(&system_realtime_service()); }

SoundThreadPriority raise_sound_thread_share(RealtimeService* service) {
  ServiceLimits asked(service);
  return raise_share(asked);
}

}  // namespace velto::audio
