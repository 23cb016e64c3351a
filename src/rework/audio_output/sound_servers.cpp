#include "rework/audio_output/sound_servers.h"

#include <glob.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <pulse/context.h>
#include <pulse/mainloop.h>

namespace velto::audio {

namespace {

constexpr std::string_view kPulse = "pulse";
constexpr std::string_view kJack = "jack";
constexpr std::string_view kAlsa = "alsa";

// How long a server may take to answer before it counts as away (one that is stopped, or hangs).
constexpr auto kPulseAnswerWithin = std::chrono::seconds(1);

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextRelease {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

// Connects and lets go again, on a main loop of its own that this thread runs: the client library
// starts no thread for it.
bool pulse_server_takes_connections() {
  const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return false;
  const std::unique_ptr<pa_context, ContextRelease> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Velto"));
  if (!context) return false;
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kPulseAnswerWithin;
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
        pa_mainloop_dispatch(loop.get()) < 0) {
      return false;
    }
  }
}

// A JACK server listens on a socket in /dev/shm named after the server ($JACK_DEFAULT_SERVER, or
// "default"), the user it runs for and its number: jack_<server>_<user>_0.
bool jack_server_running() {
  const char* named = std::getenv("JACK_DEFAULT_SERVER");
  const std::string server = named != nullptr && *named != '\0' ? named : "default";
  const std::string pattern = "/dev/shm/jack_" + server + "_*_0";
  glob_t found{};
  const bool any = ::glob(pattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &found) == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  return any;
}

}  // namespace

SoundServerProbes system_sound_server_probes() {
  return {.pulse = &pulse_server_takes_connections, .jack = &jack_server_running};
}

std::optional<std::string> backend_to_open(std::string_view used, const SoundServerProbes& probes) {
  if (used == kPulse) return probes.pulse() ? std::optional<std::string>(used) : std::nullopt;
  if (used == kJack) return probes.jack() ? std::optional<std::string>(used) : std::nullopt;
  if (!used.empty()) return std::string(used);
  if (probes.pulse()) return std::string(kPulse);
  if (probes.jack()) return std::string(kJack);
  return std::string(kAlsa);
}

}  // namespace velto::audio
