#pragma once
// An audio pump: on a thread of its own, decodes a media file's sound from a start time, converts
// it to interleaved 32-bit floats and feeds a ChannelSource on the mixer, keeping up to half a
// second decoded ahead of the sound heard at the playhead that a shared frame counter gives: enough
// for the pump's thread to be held up on a busy machine without the sound running dry (the source
// joins the mixer once the start of that lead is decoded, see kPumpStartLeadSeconds). Its source
// hands that sound over only as the playhead comes (see ChannelSource): never past the sound's end
// (the clip's out point, a loop region's end), never before the playhead has come to the pump's
// start frame (the sound is placed ahead of it, so it starts with its frame), and never more than
// a little ahead of the playhead: a picture that stalls holds the sound back. The thread asks for a
// larger share of the CPU where the system permits it, never realtime scheduling (it reads and
// decodes the file; its lead covers a thread held up for a while). The sound heard is what its
// source handed to the mixer, less the output's latency (the device's buffer). While the playhead
// moves, the pump keeps that sound within lip-sync tolerance of the playhead: a pump that stays out
// of it (a device or thread that was held up, a picture that raced on after a stall, a device clock
// that drifts) drops what it queued and skips to the sound due at the playhead; a gap that the
// picture closes by itself, catching up after a short stall, is left alone. It ends when its stop
// flag is set, when the file's sound ends or fails, or when its source is gone. A stopped pump's
// source ends at once, and the sound it queued with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/playhead_reader.h"
#include "rework/audio_output/source_clock.h"

namespace velto::audio {

// Set to true to stop a pump and end its source.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct PumpParams {
  std::shared_ptr<AudioMixer> mixer;
  std::string path;
  double start_seconds = 0.0;  // position in the file where the sound starts; may be negative
  double volume = 1.0;         // gain of every sample
  FrameCounter counter;
  std::int64_t start_frame = 0;  // the counter's value at which the sound at start_seconds is due
  double frame_rate = 30.0;      // of the counter
  double speed = 1.0;
};

// Starts the pump on a new detached thread and returns its stop flag at once. `end`: where the
// sound ends in the file (a clip's out point, a loop region's end), none for the file's end. Error
// "failed to spawn thread" when the system refuses the thread. Any thread.
Result<StopFlag> start_audio_pump(PumpParams params, SoundEnd end = nullptr);
// The pumps started since the process began (for tests and diagnostics).
std::uint64_t audio_pumps_started();
// The times since the process began that a pump dropped its queued sound to move it to the
// playhead (for tests and diagnostics).
std::uint64_t audio_pump_realignments();

// How far the sound may be decoded ahead of the sound heard at the playhead, in seconds: how long
// the pump's thread may be held up before the sound runs dry. What is queued never delays a move or
// a stop, which drop it at once, and is heard only as the playhead comes.
inline constexpr double kPumpLeadSeconds = 0.5;
// How far the sound heard may be from the playhead, either way, before the pump drops what it
// queued and decodes again from the sound due at the playhead (lip-sync tolerance).
inline constexpr double kPumpAlignToleranceSeconds = 0.045;
// How far ahead of the sound heard at the playhead a pump has decoded before its source joins the
// mixer (or less, where the pump waits for the playhead or its sound ends): the sound it starts
// with does not run dry while the pump's thread is held up for a while on a busy machine.
inline constexpr double kPumpStartLeadSeconds = 0.1;
// Chunks waiting between a pump and its source at most: room for the lead and the device's
// latency in frames of a few milliseconds (the lead, in seconds, is the bound that counts).
inline constexpr std::size_t kPumpChannelCapacity = 256;

}  // namespace velto::audio
