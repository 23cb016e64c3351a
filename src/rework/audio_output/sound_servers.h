#pragma once
// The sound servers the output's back ends speak to, looked for without opening a back end, and
// the back end a stream opens on.
//
// A back end is always named when cubeb opens one: asked for none, or for one that fails, cubeb
// tries each of its back ends in turn, JACK's before ALSA's. The JACK client library, opened where
// no JACK server runs, starts a thread and waits a second for it to run; on a loaded machine the
// thread can start later than that, after the library has freed what it runs on, and it then ends
// the program (a use of freed memory in the library). So JACK's back end is opened only where a
// JACK server is there, PulseAudio's only where its server takes connections (cubeb would go on to
// JACK's when it does not), and ALSA's, which needs no server, otherwise.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto::audio {

// Whether each server is there now; each is asked only when the choice needs it.
struct SoundServerProbes {
  std::function<bool()> pulse;
  std::function<bool()> jack;
};

// The probes of this machine: PulseAudio's server found as its client library finds it (the
// environment, the X display's property, client.conf, the runtime folder; started where the
// client's settings have it started, as cubeb's own connection would), and a JACK server's socket.
SoundServerProbes system_sound_server_probes();

// The back end to open a stream on. `used` is the one the first stream opened on (empty before
// one has): later streams open on it again, as soon as its server is back (none while it is away:
// the caller tries again later). Before a first stream: PulseAudio's when its server is there, else
// JACK's when a JACK server is, else ALSA's.
std::optional<std::string> backend_to_open(std::string_view used, const SoundServerProbes& probes);

}  // namespace velto::audio
