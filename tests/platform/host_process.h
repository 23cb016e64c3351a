#pragma once
// Runs the test host as a child process in a private set of XDG folders and collects the
// "REPORT <json>" lines it prints. Waits are bounded so a broken build fails instead of hanging.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::testing {

struct HostEnvironment {
  std::string root;  // HOME, XDG_* and the runtime folder live under it
  std::vector<std::string> extra = {};  // further NAME=value entries, replacing those of the same name
  std::vector<std::string> variables() const;
};

class HostProcess {
 public:
  HostProcess(const std::string& program, const std::vector<std::string>& args, const HostEnvironment& env);
  ~HostProcess();  // terminates the host if it still runs
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The next report, in order, whose "what" equals `what`; earlier reports of other kinds stay
  // queued. nullopt when none came within `limit` or the host ended.
  std::optional<nlohmann::json> next_report(const std::string& what,
                                            std::chrono::seconds limit = std::chrono::seconds(60));
  // All reports of `what` received so far, without waiting.
  std::vector<nlohmann::json> reports_so_far(const std::string& what);

  // Asks the host to end (SIGTERM) and returns its exit status; -1 when it had to be killed.
  int terminate();
  // Waits for the host to end by itself; -1 when it did not within `limit`.
  int wait(std::chrono::seconds limit = std::chrono::seconds(60));
  int pid() const { return pid_; }
  std::string stderr_text() const;
  // The file the host's standard error goes to.
  const std::string& stderr_path() const { return stderr_path_; }

 private:
  void read_loop(int fd);

  int pid_ = -1;
  std::string stderr_path_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<nlohmann::json> reports_;
  bool closed_ = false;
  std::optional<int> status_;
};

// Runs the host to its end (a second launch) and returns its exit status; -1 on a hang.
int run_host_to_end(const std::string& program, const std::vector<std::string>& args, const HostEnvironment& env);

}  // namespace velto::testing
