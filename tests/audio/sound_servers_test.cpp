// The back end a stream opens on, from the one used before and the sound servers there.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rework/audio_output/sound_servers.h"

namespace velto::audio {
namespace {

TEST(SoundServers, TheBackendOpenedIsOneWhoseServerIsThere) {
  struct Case {
    std::string used;
    bool pulse;
    bool jack;
    std::optional<std::string> opened;
    std::vector<std::string> asked;  // the probes run, in order
  };
  const std::vector<Case> cases = {
      // Before a first stream: the first whose server is there; ALSA needs none.
      {"", true, true, "pulse", {"pulse"}},
      {"", false, true, "jack", {"pulse", "jack"}},
      {"", false, false, "alsa", {"pulse", "jack"}},
      // After one: the same back end, only while its server is there.
      {"pulse", true, false, "pulse", {"pulse"}},
      {"pulse", false, true, std::nullopt, {"pulse"}},
      {"jack", true, true, "jack", {"jack"}},
      {"jack", true, false, std::nullopt, {"jack"}},
      // ALSA's is opened again without asking for any server (the client library of PulseAudio's
      // may start one where it is asked).
      {"alsa", true, true, "alsa", {}},
      {"alsa", false, false, "alsa", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const SoundServerProbes probes{
        .pulse = [&] { asked.emplace_back("pulse"); return c.pulse; },
        .jack = [&] { asked.emplace_back("jack"); return c.jack; },
    };
    SCOPED_TRACE("used '" + c.used + "', pulse " + std::to_string(c.pulse) + ", jack " + std::to_string(c.jack));
    EXPECT_EQ(backend_to_open(c.used, probes), c.opened);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace velto::audio
