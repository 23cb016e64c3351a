#include "platform/updater/self_check_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/updater/self_check.h"

extern char** environ;

namespace velto::updater {

namespace {

using Clock = std::chrono::steady_clock;

// How long the supervisor may take to end the check's processes once asked before it is killed
// itself (it never should: SIGKILL ends any process that is not stuck in the kernel).
constexpr auto kEndGrace = std::chrono::seconds(10);

// The supervisor's one report, written in one piece.
struct Outcome {
  enum Kind : int { Exited, NotStarted, Stopped };
  int kind = Exited;
  int value = 0;  // Exited: the wait status; NotStarted: the errno of the start
};

// Everything the supervisor needs, made before the fork: after it, only async-signal-safe calls.
class SpawnPlan {
 public:
  explicit SpawnPlan(const std::filesystem::path& program) : path_(program.string()), argument_(kSelfCheckArgument) {
    argv_ = {path_.data(), argument_.data(), nullptr};
    // None of the loader's variables (LD_LIBRARY_PATH, LD_PRELOAD, LD_AUDIT, ...) reaches the
    // check: the new program must load with what its package holds, not with libraries the
    // running program was pointed at.
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "LD_", 3) != 0) environment_.emplace_back(*e);
    }
    environment_.emplace_back("LD_BIND_NOW=1");
    for (auto& e : environment_) envp_.push_back(e.data());
    envp_.push_back(nullptr);

    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setpgroup(&attr_, 0);  // a group of its own, named by its pid
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  int spawn(pid_t& pid) const { return ::posix_spawn(&pid, path_.c_str(), &actions_, &attr_, argv_.data(), envp_.data()); }

 private:
  std::string path_;
  std::string argument_;
  std::vector<char*> argv_;
  std::vector<std::string> environment_;
  std::vector<char*> envp_;
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

// ---- the supervisor: a fork of a threaded process, so async-signal-safe calls only ----

// The number `text` spells, or -1 when it is not a plain decimal number.
long decimal(const char* text) {
  if (*text == '\0') return -1;
  long value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || value > 100000000) return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// The parent pid in a /proc/<pid>/stat text: the field after the state, behind the name's ')'.
long parent_in_stat(const char* stat, std::size_t size) {
  std::size_t close = size;
  while (close > 0 && stat[close - 1] != ')') --close;
  if (close == 0 || close + 4 > size) return -1;
  std::size_t at = close + 3;  // ") S "
  long value = 0;
  bool any = false;
  for (; at < size && stat[at] >= '0' && stat[at] <= '9'; ++at) {
    value = value * 10 + (stat[at] - '0');
    any = true;
  }
  return any ? value : -1;
}

// Sends SIGKILL to every process whose parent is this one.
void kill_own_children() {
  const long self = ::getpid();
  const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char entries[8192];
  constexpr std::size_t kLengthAt = 16;  // struct linux_dirent64: ino, off, reclen, type, name
  constexpr std::size_t kNameAt = 19;
  for (;;) {
    const long got = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      unsigned short length = 0;
      std::memcpy(&length, entries + at + kLengthAt, sizeof length);
      const char* name = entries + at + kNameAt;
      at += length;
      const long pid = decimal(name);
      if (pid <= 0 || pid == self) continue;
      char path[48] = "/proc/";
      std::size_t n = 6;
      for (const char* c = name; *c != '\0' && n < 32; ++c) path[n++] = *c;
      std::memcpy(path + n, "/stat", 6);
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char stat[512];
      const ssize_t size = ::read(fd, stat, sizeof stat);
      ::close(fd);
      if (size > 0 && parent_in_stat(stat, static_cast<std::size_t>(size)) == self) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
      }
    }
  }
  ::close(dir);
}

// Kills the check's process group and every child of this subreaper, reaping them, until no
// child is left: a process whose parent dies re-parents here and is killed in the next round.
void end_everything(pid_t group) {
  for (;;) {
    if (group > 0) ::kill(-group, SIGKILL);
    kill_own_children();
    if (::waitpid(-1, nullptr, 0) < 0 && errno != EINTR) return;  // ECHILD: none left
  }
}

// Closes every descriptor the fork inherited but `keep_a`, `keep_b` and the standard three, so
// that no lock or socket of the program stays open in here.
void close_inherited(int keep_a, int keep_b) {
  const int low = std::min(keep_a, keep_b);
  const int high = std::max(keep_a, keep_b);
  const auto close_between = [](int first, int last) {  // inclusive; last < 0: no end
    if (last >= 0 && first > last) return;
    if (::syscall(SYS_close_range, first, last < 0 ? ~0U : static_cast<unsigned>(last), 0) == 0) return;
    rlimit limit{};
    const long end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<long>(limit.rlim_cur)
                         : 65536;
    for (long fd = first; fd < end && (last < 0 || fd <= last); ++fd) ::close(static_cast<int>(fd));
  };
  close_between(3, low - 1);
  close_between(low + 1, high - 1);
  close_between(high + 1, -1);
}

[[noreturn]] void supervise(const SpawnPlan& plan, int control, int report) {
  close_inherited(control, report);
  struct sigaction handling{};
  handling.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &handling, nullptr);
  }
  handling.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &handling, nullptr);  // a report to a parent that is gone must not end this
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  Outcome outcome;
  pid_t program = -1;
  if (const int failed = plan.spawn(program); failed != 0) {
    outcome = {Outcome::NotStarted, failed};
  } else {
    for (bool ended = false; !ended;) {
      pollfd asked{control, POLLIN, 0};
      if (::poll(&asked, 1, 10) > 0 && asked.revents != 0) {  // asked to stop, or the parent is gone
        outcome = {Outcome::Stopped, 0};
        break;
      }
      int status = 0;
      for (pid_t done; (done = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        if (done == program) {
          outcome = {Outcome::Exited, status};
          ended = true;
        }
      }
    }
  }
  end_everything(program);
  (void)!::write(report, &outcome, sizeof outcome);
  ::_exit(0);
}

// ---- the caller's side ----

std::string errno_text() { return std::strerror(errno); }

std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

Result<void> run_self_check(const std::filesystem::path& program, const SelfCheckOptions& options) {
  const auto refused = [](const std::string& why) {
    return fail("the update's program does not run on this system: " + why);
  };
  const SpawnPlan plan(program);
  int control_fds[2];
  int report_fds[2];
  if (::pipe2(control_fds, O_CLOEXEC) != 0) return refused("cannot start it: " + errno_text());
  UniqueFd control_read(control_fds[0]), control_write(control_fds[1]);
  if (::pipe2(report_fds, O_CLOEXEC) != 0) return refused("cannot start it: " + errno_text());
  UniqueFd report_read(report_fds[0]), report_write(report_fds[1]);

  const pid_t supervisor = ::fork();
  if (supervisor < 0) return refused("cannot start it: " + errno_text());
  if (supervisor == 0) supervise(plan, control_read.get(), report_write.get());
  control_read.reset();
  report_write.reset();

  const auto started = Clock::now();
  std::optional<Outcome> outcome;
  std::optional<Clock::time_point> asked_at;
  bool cancelled = false;
  for (;;) {
    pollfd ready{report_read.get(), POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0 && ready.revents != 0) {
      Outcome got;
      ssize_t n;
      while ((n = ::read(report_read.get(), &got, sizeof got)) < 0 && errno == EINTR) {
      }
      if (n == static_cast<ssize_t>(sizeof got)) outcome = got;
      break;  // a report, or the supervisor ended without one
    }
    const auto now = Clock::now();
    if (!asked_at) {
      cancelled = options.cancel != nullptr && options.cancel->load();
      if (cancelled || now - started > options.limit) {
        const char stop = 1;
        (void)!::write(control_write.get(), &stop, 1);
        asked_at = now;
      }
    } else if (now - *asked_at > kEndGrace) {
      ::kill(supervisor, SIGKILL);
      break;
    }
  }
  while (::waitpid(supervisor, nullptr, 0) < 0 && errno == EINTR) {
  }

  if (!outcome || outcome->kind == Outcome::Stopped) {
    if (cancelled) return fail("the update's self-check was cancelled");
    if (asked_at) return refused("its self-check did not end within " + limit_text(options.limit));
    return refused("its self-check ended without a result");
  }
  if (outcome->kind == Outcome::NotStarted) return refused(std::string("cannot start it: ") + std::strerror(outcome->value));
  const int status = outcome->value;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status)) return refused("its self-check ended by signal " + std::to_string(WTERMSIG(status)));
  return refused("its self-check exited with status " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace velto::updater
