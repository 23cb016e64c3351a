#pragma once
// The engine's audio (engine/audio_playback.h) on a real mixer: sync starts and stops one pump per
// sounding clip on `mixer`, analyse measures a track's sound with an analysis cache of its own that
// lives as long as this object (outliving engine restarts).

#include <memory>

#include "rework/audio_output/audio_mixer.h"
#include "rework/engine/audio_playback.h"

namespace velto::audio {

std::shared_ptr<engine::AudioPlayback> make_engine_audio(std::shared_ptr<AudioMixer> mixer);

}  // namespace velto::audio
