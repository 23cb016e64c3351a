#pragma once
// The output's pull source for one audio pump: chunks of interleaved float samples arrive through
// the pump's channel, and the mixer reads them sample by sample. A pump that falls behind or has
// ended gives silence, not an end: the source ends only when its stop flag is set. It cannot seek.
//
// With the pump's heard window, the source hands over only the sound due with the playhead: none
// before the playhead has come to the pump's start frame, none past the sound's end, and none
// heard further ahead of the playhead than where the picture is due (a stall carried on for up to
// kStallCarrySeconds, until the picture makes up for it; a frame a little late carried on too; see
// PlayheadReader::due_seconds), plus kHeardAheadMargin. Sound queued beyond that waits (silence
// meanwhile), so a picture that stalls holds the sound back instead of leaving it behind, while the
// pump's lead stays queued for a pump thread that is held up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "rework/audio_output/audio_source.h"
#include "rework/audio_output/chunk_channel.h"
#include "rework/audio_output/playhead_reader.h"
#include "rework/audio_output/source_clock.h"

namespace velto::audio {

// How long the sound goes on past a playhead that stopped stepping (a picture that stalls), in
// seconds: a stall shorter than this is not heard (the picture, catching up, closes the gap); past
// it the sound waits for the picture.
inline constexpr double kStallCarrySeconds = 0.1;
// How far the sound handed to the device may run ahead of the playhead so carried on (beyond the
// output's latency), in seconds: room for the device's blocks and the latency's estimate.
inline constexpr double kHeardAheadMargin = 0.02;

// The playhead a pump's sound goes with, as its source reads it.
struct HeardWindow {
  FrameCounter counter;
  double rate = 30.0;  // of the counter, at least 1
  std::int64_t start_frame = 0;
  std::int64_t first_read = 0;  // the counter as the pump first read it (see PlayheadReader)
  double start_seconds = 0.0;   // the file time due at start_frame
  double speed = 1.0;           // file seconds per second of the counter's time, above 0
  SoundEnd end;                 // none: the sound goes on to the file's end
};

class ChannelSource final : public AudioSource {
 public:
  // With a clock, chunks of an epoch older than the clock's wanted one are skipped, and the file
  // time played so far is published there. With a window (which needs the clock for the output's
  // latency), the sound is handed over only as the playhead allows.
  ChannelSource(std::shared_ptr<ChunkChannel> receiver, std::shared_ptr<const std::atomic<bool>> stop,
                std::uint32_t sample_rate, std::uint16_t channels, float gain,
                std::shared_ptr<SourceClock> clock = nullptr, std::optional<HeardWindow> window = std::nullopt);
  ~ChannelSource() override;  // drops the receiving end
  ChannelSource(const ChannelSource&) = delete;
  ChannelSource& operator=(const ChannelSource&) = delete;

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return sample_rate_; }
  // Once the stop flag is set: nothing (the source has ended). Otherwise every sample of `out`:
  // the queued samples the window allows times the gain, in order (empty chunks skipped), then 0.0
  // for each sample that has not arrived or is not due yet.
  std::size_t read(std::span<float> out) override;
  bool ended() const override;

 private:
  // The file times the window allows now, for a read of `frames`: sound before `from` is dropped,
  // sound from `until` on waits. None while the playhead has not come to the start frame.
  struct Allowed {
    double from;
    double until;
  };
  std::optional<Allowed> allowed(std::size_t frames);

  std::shared_ptr<ChunkChannel> receiver_;
  Chunk current_;
  ChunkStamp stamp_;          // of current_
  std::size_t position_ = 0;  // read position in current_
  std::shared_ptr<SourceClock> clock_;
  std::optional<HeardWindow> window_;
  std::optional<PlayheadReader> playhead_;  // the window's, read on the device's thread
  bool opened_ = false;                     // the window let sound through once
  double first_sound_ = 0.0;                // the file time the window let through first
  double first_read_ = 0.0;                 // the length of that read, in seconds of the counter
  std::chrono::steady_clock::time_point opened_at_;  // when
  double held_latency_ = 0.0;                        // the latency the window counts
  std::chrono::steady_clock::time_point held_at_;    // when it was last worked out
  std::optional<double> held_at_file_;               // where the window holds the sound, while it does
  std::shared_ptr<const std::atomic<bool>> stop_;
  std::uint32_t sample_rate_;
  std::uint16_t channels_;
  float gain_;
};

}  // namespace velto::audio
