#include "platform/realtime_run_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

namespace velto {

namespace {

// The soft limit the guard chose, which the SIGXCPU handler puts back after the kernel moved it.
std::atomic<rlim_t> guarded_soft{RLIM_INFINITY};

// Everything below up to guard_realtime_run runs in the signal handler: system calls only.

bool is_realtime_policy(int policy) {
  const int base = policy & ~SCHED_RESET_ON_FORK;
  return base == SCHED_FIFO || base == SCHED_RR;
}

// Puts `thread` (0: the calling one) back to the normal scheduling when it runs realtime. The
// reset-on-fork flag stays: a thread without privilege may not clear it.
bool lower_if_realtime(pid_t thread) {
  const int policy = sched_getscheduler(thread);
  if (policy < 0 || !is_realtime_policy(policy)) return false;
  sched_param param{};
  return sched_setscheduler(thread, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) == 0;
}

pid_t thread_id_of(const char* name) {
  pid_t id = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || id > 100'000'000) return 0;
    id = id * 10 + (*c - '0');
  }
  return id;
}

// Lowers every realtime thread of the process; how many were lowered.
int lower_every_realtime_thread() {
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return 0;
  int lowered = 0;
  alignas(dirent64) char buffer[4096];
  for (;;) {
    const ssize_t got = ::getdents64(tasks, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const pid_t thread = thread_id_of(entry->d_name);
      if (thread > 0 && lower_if_realtime(thread)) ++lowered;
    }
  }
  ::close(tasks);
  return lowered;
}

void on_realtime_limit(int signal) {
  const int saved_errno = errno;
  // The kernel sends the signal to the thread that ran past the limit, unless that thread blocks it.
  const bool lowered = lower_if_realtime(0) || lower_every_realtime_thread() > 0;
  const rlim_t soft = guarded_soft.load(std::memory_order_relaxed);
  rlimit limit{};
  if (soft != RLIM_INFINITY && getrlimit(RLIMIT_RTTIME, &limit) == 0 && limit.rlim_cur > soft) {
    limit.rlim_cur = soft;
    setrlimit(RLIMIT_RTTIME, &limit);
  }
  if (!lowered) {
    // Not the realtime limit: the default action, as without the guard.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  errno = saved_errno;
}

Result<void> install_handler() {
  struct sigaction action{};
  action.sa_handler = &on_realtime_limit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGXCPU, &action, nullptr) != 0) {
    return fail(std::string("cannot answer SIGXCPU: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace

Result<void> guard_realtime_run(std::optional<std::int64_t> hard_at_most) {
  if (hard_at_most && *hard_at_most <= 0) return fail("no realtime run limit to keep within");
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  static const Result<void> installed = install_handler();
  if (!installed) return installed;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
    return fail(std::string("cannot read RLIMIT_RTTIME: ") + std::strerror(errno));
  }
  if (hard_at_most) {
    const auto most = static_cast<rlim_t>(*hard_at_most);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > most) limit.rlim_max = most;
  }
  if (limit.rlim_max != RLIM_INFINITY) {
    limit.rlim_cur = std::min(limit.rlim_cur, std::max<rlim_t>(limit.rlim_max / 2, 1));
  }
  // Stored first: a signal that comes meanwhile finds the soft limit it must put back.
  guarded_soft.store(limit.rlim_cur, std::memory_order_relaxed);
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
    return fail(std::string("cannot set RLIMIT_RTTIME: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace velto
