/*
 * Runs the hand-over reader thread as a poll loop over a wake pipe, the instance listener and each
 * open connection. New connections are accepted without blocking, kept only when the peer has the
 * same effective uid, and given a deadline. Each readable connection is advanced through its
 * 4-byte length prefix and then its body, which is decoded into a Launch, passed to the launch
 * handler and answered with one byte. Every drop goes to the failure handler. The destructor
 * writes to the pipe to end the loop, then joins the thread.
 */
#include "platform/handover_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace velto {

namespace {

using Clock = std::chrono::steady_clock;

// One hand-over being read: the length prefix first, then the body it announces.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::uint8_t prefix[4] = {};
  // prefix_got counts prefix bytes read so far; once it reaches 4, `sized` is set, `body` is
  // allocated to the announced size and body_got counts into it.
  std::size_t prefix_got = 0;
  std::vector<std::uint8_t> body;
  std::size_t body_got = 0;
  bool sized = false;
};

// Pending keeps a connection for more data; Complete and Dropped both leave it out of the kept
// list, so it goes away.
enum class ReadOutcome { Pending, Complete, Dropped };

}  // namespace

HandoverServer::HandoverServer(std::unique_ptr<InstanceListener> listener, HandoverHandlers handlers,
                               HandoverOptions options)
    : listener_(std::move(listener)), handlers_(std::move(handlers)), options_(options) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_.reset(pipe_fds[0]);
    wake_write_.reset(pipe_fds[1]);
  }
  // Held at 1 or more: with a cap of 0 the check in accept_pending would pop from an empty deque.
  options_.max_connections = std::max<std::size_t>(options_.max_connections, 1);
  thread_ = std::thread([this] { run(); });
}

HandoverServer::~HandoverServer() {
  const char stop = 1;
  // Retried when a signal interrupts it; the byte makes fds[0] readable so run() returns, and only
  // then can join() return.
  while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void HandoverServer::run() {
  std::deque<Connection> connections;  // oldest first
  const auto report = [this](HandoverFailure kind, const std::string& text) {
    if (handlers_.failure) handlers_.failure(kind, text);
  };

  // Reads what has arrived; reports and answers a complete launch.
  const auto read_some = [&](Connection& c) -> ReadOutcome {
    for (;;) {
      // Prefix bytes are read until all 4 have come, then body bytes; `want` is what is still
      // missing of that part, so a recv never reads beyond the current part of the message.
      std::uint8_t* into = c.sized ? c.body.data() + c.body_got : c.prefix + c.prefix_got;
      const std::size_t want = c.sized ? c.body.size() - c.body_got : sizeof c.prefix - c.prefix_got;
      const ssize_t n = ::recv(c.fd.get(), into, want, 0);
      // EINTR is retried; EAGAIN on the nonblocking socket means nothing more has arrived yet.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadOutcome::Pending;
      // A peer that closes (n == 0) or any other error before the message is whole both count as
      // truncation.
      if (n <= 0) {
        report(HandoverFailure::Incomplete, "hand-over message is truncated");
        return ReadOutcome::Dropped;
      }
      if (!c.sized) {
        c.prefix_got += static_cast<std::size_t>(n);
        if (c.prefix_got < sizeof c.prefix) continue;
        auto size = launch_body_size(c.prefix);  // at least 4: a body is never empty
        if (!size) {
          report(HandoverFailure::Oversized, size.error());
          return ReadOutcome::Dropped;
        }
        // The prefix announces the body length, e.g. a prefix of 15 gives a 15-byte body.
        c.body.resize(*size);
        c.sized = true;
        continue;
      }
      c.body_got += static_cast<std::size_t>(n);
      if (c.body_got < c.body.size()) continue;
      auto launch = decode_launch_body(c.body);
      if (!launch) {
        report(HandoverFailure::Malformed, launch.error());
        return ReadOutcome::Dropped;
      }
      // The handler runs on this thread, and the acknowledgement below is sent only after it
      // returns.
      if (handlers_.launch) handlers_.launch(std::move(launch).value());
      // Tells the later launch that it may end; it waits for this byte.
      const std::uint8_t ack = 1;
      (void)::send(c.fd.get(), &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      return ReadOutcome::Complete;
    }
  };

  const auto accept_pending = [&] {
    for (;;) {
      // Accepts until the backlog is empty (EAGAIN); accepted sockets are nonblocking so no read
      // can stall the thread.
      UniqueFd fd(::accept4(listener_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd.valid()) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          report(HandoverFailure::Socket, std::string("accept failed: ") + std::strerror(errno));
        }
        return;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        report(HandoverFailure::Socket, std::string("cannot read the peer's credentials: ") + std::strerror(errno));
        continue;
      }
      if (cred.uid != ::geteuid()) {
        report(HandoverFailure::ForeignPeer, "refused a hand-over from uid " + std::to_string(cred.uid));
        continue;
      }
      // At the cap the front of the deque, the oldest unfinished connection, gives way: with 16
      // pending, a 17th drops the first.
      if (connections.size() >= options_.max_connections) {
        report(HandoverFailure::TooMany, "too many hand-overs at once: dropped the oldest unfinished one");
        connections.pop_front();
      }
      Connection c;
      c.fd = std::move(fd);
      // The deadline counts from accept, not from each read, so a peer sending a byte at a time
      // still runs out of time.
      c.deadline = Clock::now() + options_.message_deadline;
      connections.push_back(std::move(c));
    }
  };

  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    // Expired connections are removed before the timeout is worked out, so `first` below never
    // lies in the past by more than the time since `now`.
    std::erase_if(connections, [&](const Connection& c) {
      if (c.deadline > now) return false;
      report(HandoverFailure::Incomplete, "hand-over message did not arrive within " +
                                              std::to_string(options_.message_deadline.count()) + " ms");
      return true;
    });
    // -1 waits without limit when nothing is pending; otherwise the wait to the nearest deadline
    // is rounded up, e.g. 2.3 ms left gives 3, so poll does not wake early and spin.
    int timeout = -1;
    if (!connections.empty()) {
      auto first = std::min_element(connections.begin(), connections.end(),
                                    [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; });
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first->deadline - now);
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    }

    fds.clear();
    // Index layout: 0 is the wake pipe, 1 the listener, i + 2 connection i; the read loop below
    // depends on it.
    fds.push_back({wake_read_.get(), POLLIN, 0});
    fds.push_back({listener_->fd(), POLLIN, 0});
    for (const auto& c : connections) fds.push_back({c.fd.get(), POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      report(HandoverFailure::Socket, std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    // A timeout or EINTR loops back to expire deadlines and rebuild `fds`.
    if (ready <= 0) continue;
    if (fds[0].revents != 0) return;  // asked to stop

    // Connections first (their indices match `fds`), then new ones, which may drop the oldest.
    std::deque<Connection> kept;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      // Connections without events, or still Pending after reading, are kept; the rest are left
      // behind and so dropped.
      if (fds[i + 2].revents != 0 && read_some(connections[i]) != ReadOutcome::Pending) continue;
      kept.push_back(std::move(connections[i]));
    }
    connections.swap(kept);
    // New connections are accepted only after the read loop, so the indices tying `connections` to
    // `fds` stay aligned while it runs.
    if (fds[1].revents != 0) accept_pending();
  }
}

}  // namespace velto
