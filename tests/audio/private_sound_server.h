#pragma once
// A private PulseAudio server for the suites and benchmarks that listen to what the real output
// device plays: its default sink is a null sink (it plays in real time, into nothing) and its
// default source that sink's monitor, so whatever this process plays on the default output can be
// recorded back. It lives in a folder of its own (its HOME, XDG_RUNTIME_DIR, socket, configuration
// and log), loads only what its configuration names (-n), never exits on idle, and never touches
// the machine's own sound server.
//
// The server dies with the thread that started it, also when that thread's process is killed or
// crashes (the child asks for SIGKILL on its parent's death); the destructor stops it and removes
// its folder. Start it from a thread that outlives it (the main thread).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velto::audio::testing {

// The full path of `name` on PATH, when it is there.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

class PrivateSoundServer {
 public:
  // Starts the server and waits (up to `deadline`) until it takes connections and the times of its
  // log are known on this process's steady clock. The error says why it cannot: pulseaudio not
  // installed, the server ended (with the end of its log), or it did not answer in time.
  static Result<std::unique_ptr<PrivateSoundServer>> start(std::chrono::seconds deadline = std::chrono::seconds(30));

  ~PrivateSoundServer();  // stops the server, removes its folder, restores the environment

  // Stops the server (its clients lose it, as when a desktop's sound server goes away) and starts
  // it again on the same socket with a fresh log, waiting as start() does. A client of this process
  // that connects while the server starts may take the place of one of the clients by which the
  // log's clock is found, so underruns() after a restart may be off by the time it took to start.
  Result<void> restart(std::chrono::seconds deadline = std::chrono::seconds(30));
  // The two halves of restart(), for a server that stays away a while (or that a client first
  // finds away): stop() ends the server, start_again() starts it on the same socket.
  void stop();
  Result<void> start_again(std::chrono::seconds deadline = std::chrono::seconds(30));
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Points the PulseAudio clients of this process, and of the programs it starts from now on, at
  // this server (PULSE_SERVER, a client configuration without autospawn, a cookie in the folder).
  // Call before the first client connects (cubeb_init); the destructor restores what was there.
  void use_in_this_process();

  static constexpr const char* kSinkName = "velto_null";
  static constexpr std::uint32_t kSinkRate = 48000;

  const std::filesystem::path& folder() const { return folder_; }
  // The server's own messages so far.
  std::string log() const;
  // When, so far, the server found the stream of that name (its media.name) empty when its sink
  // needed sound (the client did not write in time, and the sink played silence): the times its
  // log gives, on this process's steady clock (within a few milliseconds).
  std::vector<std::chrono::steady_clock::time_point> underruns(const std::string& stream) const;

 private:
  PrivateSoundServer() = default;
  // Starts `program` on the folder's configuration and waits until it takes connections.
  Result<void> launch(const std::filesystem::path& program, std::chrono::seconds deadline);
  // Finds where the log's clock starts on the steady clock, from clients this process connects.
  Result<void> find_log_origin(const std::filesystem::path& socket_path, std::chrono::steady_clock::time_point give_up);

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point log_origin_;  // the log's time 0
  std::map<std::string, std::optional<std::string>> saved_environment_;
};

}  // namespace velto::audio::testing
