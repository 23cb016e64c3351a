#pragma once
// The default audio output device, through cubeb: a float stream at the device's preferred rate,
// stereo, fed by one AudioMixer on the device's own thread. Closing the object stops the stream.
// When the stream fails ("audio output: the output stream failed": the sound server went away, as
// a desktop's does when it is restarted or the output device changes), another is opened on the
// same back end as soon as the server is back: tried every second, and at once whenever a source
// is added to the mixer (a playback starts). The mixer stays the same throughout. Without a device
// at start-up, the same watch opens the first stream once a sound server or device appears.

#include <memory>
#include <string>

#include "base/result.h"
#include "rework/audio_output/audio_mixer.h"

namespace velto::audio {

class AudioOutputStream {
 public:
  // Opens and starts the default output. Failure: a text that says what failed (no back end, no
  // device, the stream refused), for the start-up's "no audio output device available" line.
  static Result<std::shared_ptr<AudioOutputStream>> open_default();
  // The output when open_default() failed: the device-less mixer's format (2 channels at 48000
  // Hz), and no stream until one opens on the default output ("audio output: the output stream is
  // open"), tried as after a failed stream.
  static std::shared_ptr<AudioOutputStream> wait_for_default();

  ~AudioOutputStream();
  AudioOutputStream(const AudioOutputStream&) = delete;
  AudioOutputStream& operator=(const AudioOutputStream&) = delete;

  const std::shared_ptr<AudioMixer>& mixer() const { return mixer_; }

 private:
  struct Impl;
  explicit AudioOutputStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<AudioMixer> mixer_;
};

// What start-up opens for step "audio output": the device's mixer and the stream to keep open, or
// without a device the stream that waits for one (wait_for_default) and its mixer; when
// `use_device` is false, the device-less mixer and no stream. Without a device it prints "no audio
// output device available ({}), continuing without audio playback".
struct AudioOutput {
  std::shared_ptr<AudioOutputStream> stream;  // null when the device is not used
  std::shared_ptr<AudioMixer> mixer;
};
AudioOutput open_audio_output(bool use_device);

}  // namespace velto::audio
