/*
 * Drives a started program as a JSON-line conversation over its standard input and output. The
 * constructor starts the child through start_process. request writes one numbered line, then reads
 * lines through read_line until the answer with that number arrives; read_line keeps partial data
 * in buffered_ between calls. Every parsed line passes through take_line, so events met while
 * waiting for an answer are kept in events_, and wait_event later scans them from events_checked_
 * onward. finish closes input first, drains output and then reaps the child; the destructor calls
 * it, and later calls return the stored exit code.
 */
#include "headless_session.h"

#include "process_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace velto::testing {

HeadlessSession::HeadlessSession(const std::string& program, const std::vector<std::string>& args) {
  // Ignored before the fork, so the child inherits it as well.
  std::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, a write to a child that has exited fails with an error, so request
  // answers lost instead of the test process being killed.
  const ChildProcess child = start_process(program, args);
  pid_ = child.pid;
  in_fd_ = child.in_fd;
  out_fd_ = child.out_fd;
}

HeadlessSession::~HeadlessSession() { finish(); }

bool HeadlessSession::read_line(std::string& line) {
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return true;
    }
    pollfd fd{out_fd_, POLLIN, 0};
    // Waits at most 60 000 ms for more output. A timeout, an error or end of output returns false
    // and leaves any unfinished line in buffered_.
    const int ready = poll(&fd, 1, 60'000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

nlohmann::json HeadlessSession::request(const std::string& cmd, const nlohmann::json& args) {
  const nlohmann::json lost = {{"lost", true}};
  if (in_fd_ < 0 || out_fd_ < 0) return lost;
  // Ids start at 1 and grow with each request, so an answer can be matched to the request that
  // caused it.
  const int id = next_id_++;
  const std::string text = nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(in_fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return lost;
    written += static_cast<std::size_t>(n);
  }
  std::string line;
  while (read_line(line)) {
    auto answer = take_line(line);
    if (answer.is_object() && answer.contains("id") && answer["id"] == id) return answer;
  }
  return lost;
}

nlohmann::json HeadlessSession::take_line(const std::string& line) {
  // Parsing without exceptions turns a non-JSON line into a discarded value, which is neither an
  // event nor a matching answer, so it is dropped.
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_object() && value.contains("event")) events_.push_back(value);
  return value;
}

std::optional<nlohmann::json> HeadlessSession::wait_event(const std::function<bool(const nlohmann::json&)>& match) {
  for (;;) {
    while (events_checked_ < events_.size()) {
      const nlohmann::json& event = events_[events_checked_++];
      if (match(event)) return event;
    }
    std::string line;
    if (out_fd_ < 0 || !read_line(line)) return std::nullopt;
    take_line(line);
  }
}

int HeadlessSession::finish() {
  if (in_fd_ >= 0) {
    close(in_fd_);
    in_fd_ = -1;
  }
  if (out_fd_ >= 0) {
    // Drain what is left so the host never blocks on a full pipe while it winds down.
    char chunk[4096];
    // Standard input is already closed at this point, so this loop ends when the host closes its
    // output instead of blocking forever.
    while (read(out_fd_, chunk, sizeof chunk) > 0) {
    }
    close(out_fd_);
    out_fd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  return exit_code_;
}

}  // namespace velto::testing
