/*
 * Runs the child through start_process while a reader thread splits its standard output into JSON
 * lines. It keeps every line in arrival order and also files each one as an event (a line with an
 * "event" key) or as an answer. One mutex guards the lists and the closed flag, and one condition
 * variable wakes every waiter. send writes a numbered request line; answer waits for the line
 * carrying that id. finish closes standard input before it joins the reader and reaps the child.
 */
#include "headless_host.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "process_runner.h"

namespace velto::audio::testing {

HeadlessHost::HeadlessHost(const std::string& program, const std::vector<std::string>& args) {
  // With SIGPIPE ignored, writing to a child that has gone makes write fail, so send returns -1
  // instead of the signal ending the test process.
  std::signal(SIGPIPE, SIG_IGN);
  const velto::testing::ChildProcess child = velto::testing::start_process(program, args);
  pid_ = child.pid;
  in_fd_ = child.in_fd;
  out_fd_ = child.out_fd;
  if (out_fd_ >= 0) reader_ = std::thread([this] { read_lines(); });
}

HeadlessHost::~HeadlessHost() { finish(); }

void HeadlessHost::read_lines() {
  std::string buffered;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) break;
    buffered.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = buffered.find('\n')) != std::string::npos;) {
      // Parsing without exceptions keeps a malformed line from ending the reader thread.
      nlohmann::json line = nlohmann::json::parse(buffered.substr(0, end), nullptr, false);
      buffered.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      (line.contains("event") ? events_ : answers_).push_back(std::move(line));
      arrived_.notify_all();
    }
  }
  // Set once read returns 0 or an error, so answer stops waiting for ids that can no longer
  // arrive.
  std::lock_guard lock(mutex_);
  closed_ = true;
  arrived_.notify_all();
}

nlohmann::json HeadlessHost::request(const std::string& cmd, const nlohmann::json& args) {
  return answer(send(cmd, args));
}

int HeadlessHost::send(const std::string& cmd, const nlohmann::json& args) {
  const int id = next_id_++;
  const std::string line = nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
  if (in_fd_ < 0 || ::write(in_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
  return id;
}

nlohmann::json HeadlessHost::answer(int id) {
  if (id < 0) return {{"lost", true}};
  std::unique_lock lock(mutex_);
  nlohmann::json answer = {{"lost", true}};
  // Each wake-up rescans all answers. A stored {"lost":true} is returned when the minute passes or
  // the output closes first.
  arrived_.wait_for(lock, std::chrono::minutes(1), [&] {
    for (const auto& a : answers_) {
      if (a.value("id", -1) == id) {
        answer = a;
        return true;
      }
    }
    return closed_;
  });
  return answer;
}

bool HeadlessHost::wait_for_events(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] {
    // Counts every event of that name since the start, so the count is cumulative, not only new
    // arrivals.
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const auto& e) {
             return e["event"] == name;
           })) >= count;
  });
}

std::vector<nlohmann::json> HeadlessHost::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<nlohmann::json> HeadlessHost::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

int HeadlessHost::finish() {
  if (in_fd_ >= 0) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
  // The join comes after stdin is closed: the child then sees end of input, exits and closes its
  // output, which ends the reader loop.
  if (reader_.joinable()) reader_.join();
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A child ended by a signal gives -1. pid_ is reset, so a second call returns the stored code.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return exit_code_;
}

}  // namespace velto::audio::testing
