/*
 * Runs a minimal HTTP responder on a loopback port: the constructor binds and starts serve on its
 * own thread, set fills the path table that serve reads under the mutex, and requested reports
 * each path seen. The destructor sets stop_ and joins; serve checks that flag between 50 ms polls,
 * so the join returns once the current poll or request ends.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace velto::testing {

namespace {

// The zeroed address leaves port 0, so the kernel picks a free port, read back with getsockname; a
// failed socket or bind aborts the test run.
int bound_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

void send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

int closed_port() {
  int port = 0;
  const int fd = bound_socket(port);
  ::close(fd);  // bound, never listening, now released
  return port;
}

LoopbackServer::LoopbackServer() {
  listener_ = bound_socket(port_);
  if (::listen(listener_, 16) != 0) std::abort();
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void LoopbackServer::set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stop_ even when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string head;
    char buffer[4096];
    // Only the request head is read, up to the blank line; anything after it is left for the final
    // drain.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    // "GET /a HTTP/1.1" gives "/a"; a head without a space gives an empty path, which then gets
    // the 404 unless set.
    const std::string path =
        first_space == std::string::npos ? "" : head.substr(first_space + 1, second_space - first_space - 1);
    Answer answer{404, "not found"};
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(path);
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
    // A 204 reply carries neither a length nor a body.
    if (answer.status != 204) reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    reply += "\r\n";
    if (answer.status != 204) reply += answer.body;
    send_all(client, reply);
    ::shutdown(client, SHUT_WR);
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(client);
  }
}

}  // namespace velto::testing
