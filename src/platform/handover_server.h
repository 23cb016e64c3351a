#pragma once
// Reads the hand-overs of later launches on a thread of its own, so that no local client can hold
// up the GUI's loop. Every connection is read without blocking; a message must be complete within
// one deadline counted from its connection, not per read; at most `max_connections` are read at
// once, and one more drops the oldest. Only complete launches are passed on, each answered with
// the one-byte acknowledgement once its handler has returned.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/launch_message.h"
#include "platform/single_instance.h"
#include "platform/unique_fd.h"

namespace velto {

// Why a connection was dropped without a launch; one kind per cause, for throttled reporting.
enum class HandoverFailure {
  ForeignPeer,     // a peer of another user
  Oversized,       // a length prefix over the cap
  Incomplete,      // closed or timed out before the whole message came
  Malformed,       // a complete message that does not decode
  TooMany,         // dropped to make room for a newer connection
  Socket,          // accept or credentials failed
};

struct HandoverOptions {
  std::chrono::milliseconds message_deadline{1000};
  std::size_t max_connections = 16;
};

struct HandoverHandlers {
  std::function<void(Launch)> launch;                                    // reader thread
  std::function<void(HandoverFailure, const std::string& text)> failure;  // reader thread
};

class HandoverServer {
 public:
  // Starts reading at once. The handlers must stay callable until the server is destroyed.
  HandoverServer(std::unique_ptr<InstanceListener> listener, HandoverHandlers handlers, HandoverOptions options = {});
  // Stops and joins the thread, then drops the listener (socket and lock).
  ~HandoverServer();
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;

 private:
  void run();

  std::unique_ptr<InstanceListener> listener_;
  HandoverHandlers handlers_;
  HandoverOptions options_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::thread thread_;
};

}  // namespace velto
