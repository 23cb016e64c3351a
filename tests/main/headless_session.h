#pragma once
// velto-headless as a live process: one request at a time, each answer awaited before the next is
// sent, so a test can depend on what an earlier command did (readiness, a stored rectangle).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto::testing {

class HeadlessSession {
 public:
  HeadlessSession(const std::string& program, const std::vector<std::string>& args);
  ~HeadlessSession();  // finish()
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Sends {"id":N,"cmd":cmd,"args":args} and returns the answer line with that id. Lines of other
  // ids and events are skipped. A process that ends, or says nothing for a minute, answers
  // {"lost":true} so the test fails instead of hanging.
  nlohmann::json request(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

  // Every event line read so far ({"event": .., "payload": ..}), in order.
  const std::vector<nlohmann::json>& events() const { return events_; }
  // Reads on (collecting events) until an event read after the previous call's match satisfies
  // `match`, and returns it; nullopt when the process ends or says nothing for a minute.
  std::optional<nlohmann::json> wait_event(const std::function<bool(const nlohmann::json&)>& match);

  // Closes standard input and waits for the exit code.
  int finish();

 private:
  bool read_line(std::string& line);
  // Parses a line; an event is kept in events_.
  nlohmann::json take_line(const std::string& line);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int next_id_ = 1;
  int exit_code_ = -1;
  std::string buffered_;
  std::vector<nlohmann::json> events_;
  std::size_t events_checked_ = 0;
};

}  // namespace velto::testing
