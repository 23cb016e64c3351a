#pragma once
// The playhead of a pump's sound, read from its frame counter: in seconds, carried on between two
// of the counter's steps by the time since the last step (at most one frame), so that it moves as
// smoothly as the sound. One reader per thread (the pump's, and its source's on the device's
// thread): it keeps what it saw last. Lock free.
//
// A pump starts with the frame its sound starts at, and the counter may not show that frame yet:
// the frame loop starts a clip's sound before it draws the frame, and stores the frame only once
// drawn, so the counter may still show the frame drawn before, and at a loop's wrap that is the
// pass's last frame, a whole pass on in the file. The counter counts as the playhead once it shows
// the start frame or steps from what it showed first (a pump whose thread started late).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace velto::audio {

// The playhead a pump paces itself by (frames at the counter's own rate), shared with its writer.
using FrameCounter = std::shared_ptr<const std::atomic<std::int64_t>>;

class PlayheadReader {
 public:
  // `rate`: the counter's frames per second, at least 1. `first_read`: the counter as another
  // reader of the same pump first read it, when known.
  PlayheadReader(FrameCounter counter, double rate, std::int64_t start_frame,
                 std::optional<std::int64_t> first_read = std::nullopt)
      : counter_(std::move(counter)), rate_(rate), start_frame_(start_frame), read_once_(first_read.has_value()),
        first_read_(first_read.value_or(0)) {}

  // Whether the counter counts as the playhead yet; it reads the counter.
  bool reached() {
    if (reached_) return true;
    const std::int64_t frame = counter_->load(std::memory_order_relaxed);
    if (!read_once_) {
      read_once_ = true;
      first_read_ = frame;
    }
    reached_ = frame == start_frame_ || frame != first_read_;
    return reached_;
  }
  // The counter as this reader first read it (after the first reached()).
  std::int64_t first_read() const { return first_read_; }

  // The playhead now, in seconds of the counter's time.
  double seconds() {
    const double since = observe();
    // A playhead that has not stepped for two frames stands still.
    if (since > 2.0 / rate_) moving_ = false;
    return static_cast<double>(frame_) / rate_ + (moving_ ? std::min(since, 1.0 / rate_) : 0.0);
  }
  // Where the picture is due: the playhead, carried on in real time through a stall (no step for
  // two frames) for up to `allowance` seconds, and carried so on after it until the picture,
  // catching up with frames back to back, has made up for it. A picture that keeps stepping,
  // however slowly, is carried on by at most two frames between steps, and by what its late frames
  // were late, up to a frame, until frames that come early make up for it: a frame a little late
  // is no stall, so what is due never steps back when it comes.
  double due_seconds(double allowance) {
    carry_limit_ = allowance;
    const double since = observe();
    const double ahead = carry_ + std::min(since, since > 2.0 / rate_ ? allowance : 2.0 / rate_);
    return static_cast<double>(frame_) / rate_ + std::min(ahead, allowance);
  }
  // Whether the playhead is moving (it stepped lately, after a first step was seen), as of the
  // last seconds().
  bool moving() const { return moving_; }

 private:
  // Reads the counter, notes a step, and returns the seconds since the last step seen.
  double observe() {
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t frame = counter_->load(std::memory_order_relaxed);
    if (!seen_ || frame != frame_) {
      if (seen_) {
        // A step (for due_seconds): what a stall carried on is kept, and what a late frame was late
        // (up to a frame); what the step made up beyond real time is given back.
        const double since = std::chrono::duration<double>(now - stepped_at_).count();
        const double advanced = static_cast<double>(frame - frame_) / rate_;
        if (since > 2.0 / rate_) {
          carry_ += since - advanced;
        } else if (advanced > 0.0) {
          const double carried = carry_ + since - advanced;
          carry_ = carried <= carry_ ? carried : std::min(carried, std::max(carry_, 1.0 / rate_));
        }
        carry_ = std::clamp(carry_, 0.0, carry_limit_);
      }
      moving_ = seen_;
      seen_ = true;
      frame_ = frame;
      stepped_at_ = now;
    }
    return std::chrono::duration<double>(now - stepped_at_).count();
  }

  FrameCounter counter_;
  double rate_;
  std::int64_t start_frame_;
  bool read_once_ = false;
  std::int64_t first_read_ = 0;  // the counter when first read
  bool reached_ = false;         // the counter showed the start frame, or stepped
  bool seen_ = false;
  bool moving_ = false;
  std::int64_t frame_ = 0;
  std::chrono::steady_clock::time_point stepped_at_;
  double carry_ = 0.0;        // how far due_seconds carries the picture on from its last step
  double carry_limit_ = 0.0;  // the allowance due_seconds was last given
};

}  // namespace velto::audio
