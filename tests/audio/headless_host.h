#pragma once
// velto-headless as a live child process whose answers and events are collected as they come:
// a test sends requests, waits for an answer or an event, and reads the process's /proc entry.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto::audio::testing {

class HeadlessHost {
 public:
  HeadlessHost(const std::string& program, const std::vector<std::string>& args);
  ~HeadlessHost();  // finish()
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Sends the request and waits (a minute at most) for its answer line; {"lost":true} when none.
  nlohmann::json request(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // The same in two steps, so that further requests can be sent before the answer: send gives the
  // request's id (-1 when it could not be sent), answer waits for that id's answer line.
  int send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  nlohmann::json answer(int id);

  // Waits until `count` events named `name` have arrived; false after `timeout`.
  bool wait_for_events(const std::string& name, std::size_t count, std::chrono::milliseconds timeout);

  // The events that arrived so far, in order: {"event": …, "payload": …}.
  std::vector<nlohmann::json> events();
  // Every line that arrived so far, answers and events, in the order the process wrote them.
  std::vector<nlohmann::json> lines();

  pid_t pid() const { return pid_; }

  // Closes standard input and waits for the exit code.
  int finish();

 private:
  void read_lines();

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int next_id_ = 1;
  int exit_code_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<nlohmann::json> answers_;
  std::vector<nlohmann::json> events_;
  std::vector<nlohmann::json> lines_;
  bool closed_ = false;
};

}  // namespace velto::audio::testing
