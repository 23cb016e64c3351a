#pragma once
// One running instance per user: an flock on a lock file and a Unix socket, both in a 0700 folder
// named by the application identifier. A second launch hands its working directory and arguments
// to the running instance (length-prefixed frames, see launch_message.h) and then exits.
//
// Call claim_single_instance before any GUI starts. The listener's hand-overs are then read by a
// HandoverServer (handover_server.h), off the GUI's thread.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/result.h"
#include "platform/launch_message.h"
#include "platform/unique_fd.h"

namespace velto {

// The folder for the lock and the socket: $XDG_RUNTIME_DIR/<identifier>, or, when the runtime dir
// is unset, not this user's own (other users can write in it, as in a shared mode 1777 folder) or
// the folder cannot be made in it (missing, read-only, not a folder; see settle_runtime_dir),
// <cache>/<identifier>/instance in the user's own cache folder
// ($XDG_CACHE_HOME or ~/.cache), never a folder shared with other users. Creates it 0700 and
// refuses one that is not a directory owned by this user with no group or other access (or that
// is a symlink). Fails when no such folder can be had; the program then runs without
// single-instance.
Result<std::string> prepare_instance_folder(const std::string& identifier);

// The first instance's side: holds the lock and the listening socket for the process's life.
class InstanceListener {
 public:
  InstanceListener(UniqueFd lock, UniqueFd socket, std::string socket_path);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // The listening socket, non-blocking, close-on-exec: poll it for readability.
  int fd() const { return socket_.get(); }

 private:
  UniqueFd lock_;
  UniqueFd socket_;
  std::string socket_path_;
};

// The launch was delivered to the running instance; the caller exits with code 0.
struct HandedOver {};
// Another process holds the lock but took no hand-over within the retry window (it is starting or
// ending). The caller carries on as an ordinary instance without a listener of its own.
struct RunWithoutListener {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver, RunWithoutListener>;

struct ClaimOptions {
  int attempts = 20;                                   // connection retries while the lock is held
  std::chrono::milliseconds retry_delay{50};
  std::chrono::milliseconds ack_timeout{5000};         // wait for the running instance to take it
};

// A launch over the hand-over caps hands over its working directory and program path only.
// Fails on an unusable folder or a socket path too long.
Result<InstanceClaim> claim_single_instance(const std::string& folder, const Launch& launch,
                                            const ClaimOptions& options = {});

}  // namespace velto
