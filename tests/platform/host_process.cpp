/*
 * Spawns the host program with its standard output on a pipe and its standard error in a file
 * under the environment root. A reader thread splits the output into lines, parses each line
 * starting with "REPORT " as JSON, and queues it under a mutex. next_report and reports_so_far
 * read that queue; next_report waits on a condition variable that the reader also signals when the
 * pipe closes. terminate and wait reap the child once and cache its status, so later calls return
 * the same value, and the destructor terminates a still-running child before joining the reader.
 */
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace velto::testing {

namespace {

// A normal exit gives its exit code, and death by a signal gives 128 plus the signal number, so
// SIGTERM (15) gives 143.
int decode_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Polls every 20 ms instead of blocking so the limit holds, and returns -1 when waitpid itself
// fails.
std::optional<int> wait_with_limit(int pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int raw = 0;
    const int r = ::waitpid(pid, &raw, WNOHANG);
    if (r == pid) return decode_status(raw);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::vector<std::string> HostEnvironment::variables() const {
  // An entry of `extra` replaces a variable of the same name.
  auto overridden = [this](const std::string& v) {
    // The name keeps its '=' so that FOO= does not match an extra entry FOO_BAR=.... For an entry
    // without '=', npos + 1 wraps to 0, which gives an empty name that any extra entry matches.
    const std::string name = v.substr(0, v.find('=') + 1);
    for (const auto& e : extra) {
      if (e.starts_with(name)) return true;
    }
    return false;
  };
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    // The parent's HOME and every XDG_ variable are dropped, so the child sees only the folders
    // under root.
    if (v.starts_with("HOME=") || v.starts_with("XDG_")) continue;
    vars.push_back(v);
  }
  vars.push_back("HOME=" + root + "/home");
  vars.push_back("XDG_DATA_HOME=" + root + "/data");
  vars.push_back("XDG_CONFIG_HOME=" + root + "/config");
  vars.push_back("XDG_CACHE_HOME=" + root + "/cache");
  vars.push_back("XDG_RUNTIME_DIR=" + root + "/run");
  // Removing overridden entries before appending extra lets extra replace even the HOME and XDG
  // values set just above.
  std::erase_if(vars, overridden);
  vars.insert(vars.end(), extra.begin(), extra.end());
  return vars;
}

HostProcess::HostProcess(const std::string& program, const std::vector<std::string>& args,
                         const HostEnvironment& env)
    : stderr_path_(env.root + "/host-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".err") {
  ::mkdir((env.root + "/run").c_str(), 0700);
  int out[2];
  // If the pipe cannot be made, the constructor returns with pid_ at -1 and no reader thread, so
  // wait and terminate return -1 and the destructor has nothing to join.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends carry O_CLOEXEC, but the dup2 onto descriptor 1 clears it on the copy, so the
  // child keeps only its standard output.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // posix_spawn takes null-terminated arrays of char*. These point into argv_text and env_text,
  // which outlive the spawn call.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env_text = env.variables();
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A failed spawn leaves pid_ at -1, and the reader still starts and ends at end of file.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The parent's write end must be closed first, or the pipe never reaches end of file and the
  // reader thread never returns.
  reader_ = std::thread([this, fd = out[0]] { read_loop(fd); });
}

HostProcess::~HostProcess() {
  // A set status_ means the child was already reaped. Terminating a live child ends its writes, so
  // the join below can return.
  if (pid_ > 0 && !status_) terminate();
  if (reader_.joinable()) reader_.join();
}

void HostProcess::read_loop(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero means every writer has closed the pipe; a read error also ends the loop.
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // A partial line stays in pending until its newline arrives, and text after the last newline
    // at end of file is dropped.
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.starts_with("REPORT ")) continue;
      // With exceptions off, a malformed payload is queued as a discarded value, which the
      // is_object checks later skip.
      auto report = nlohmann::json::parse(line.substr(7), nullptr, false);
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // closed_ lets waiters stop early once no more reports can come.
  closed_ = true;
  changed_.notify_all();
}

std::optional<nlohmann::json> HostProcess::next_report(const std::string& what, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<nlohmann::json> found;
  // The predicate runs under the lock at each wake-up and removes only the first matching report,
  // leaving the others in order.
  changed_.wait_for(lock, limit, [&] {
    for (auto it = reports_.begin(); it != reports_.end(); ++it) {
      if (it->is_object() && it->value("what", "") == what) {
        found = (*it)["value"];
        reports_.erase(it);
        return true;
      }
    }
    // With no match and the pipe closed, the wait ends with nullopt before the limit.
    return closed_;
  });
  return found;
}

std::vector<nlohmann::json> HostProcess::reports_so_far(const std::string& what) {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::json> out;
  for (const auto& r : reports_) {
    // Unlike next_report, this leaves the matching reports in the queue.
    if (r.is_object() && r.value("what", "") == what) out.push_back(r["value"]);
  }
  return out;
}

int HostProcess::terminate() {
  if (pid_ <= 0) return -1;
  if (status_) return *status_;
  ::kill(pid_, SIGTERM);
  // The host lets the blocking jobs already running finish before it ends (the GPU start-up's
  // device and pipelines, say): asked to end during its start-up, it ends as late as the start-up
  // does, which on a loaded machine takes many seconds. The limit is that of the other waits.
  auto status = wait_with_limit(pid_, std::chrono::seconds(60));
  // If the SIGTERM limit passes, SIGKILL and a blocking waitpid reap the child, and the cached
  // status is -1.
  if (!status) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    status = -1;
  }
  status_ = status;
  return *status_;
}

int HostProcess::wait(std::chrono::seconds limit) {
  if (pid_ <= 0) return -1;
  if (status_) return *status_;
  auto status = wait_with_limit(pid_, limit);
  // A timeout is not cached, so a later wait or terminate can still reap the child.
  if (!status) return -1;
  status_ = status;
  return *status_;
}

std::string HostProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int run_host_to_end(const std::string& program, const std::vector<std::string>& args, const HostEnvironment& env) {
  HostProcess host(program, args, env);
  const int status = host.wait();
  // A host that is still running is ended here; the -1 returned comes from the wait, not from
  // terminate.
  if (status == -1) host.terminate();
  return status;
}

}  // namespace velto::testing
