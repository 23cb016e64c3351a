#pragma once
// A plain-HTTP server on 127.0.0.1 for the updater's tests: answers each GET from a table of
// paths, one request per connection, on its own thread until destroyed.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velto::testing {

class LoopbackServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void set(const std::string& path, Answer answer);
  std::string url(const std::string& path) const;
  std::vector<std::string> requested() const;  // the paths asked for, in order

 private:
  void serve();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace velto::testing
