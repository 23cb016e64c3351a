// Playback pace of files as devices write them, each against the same pictures in a plain MP4
// that starts at 0, in the same run: a clip that dropped frames, a transport stream and a clip
// rotated by its display matrix. The clip with dropped frames leaves out a quarter of the plain
// clip's pictures and holds the one before each gap. Each timeline frame is asked for as the engine asks for it (the
// time turned into the decoder's index) and converted to RGBA, as fast as the decoder goes; the
// pace is the clip's seconds played per second of wall time. Run through
// bench/media/run_playback.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace media = velto::media;

struct Pace {
  double pace = 0.0;  // seconds of the clip per second of wall time
  long frames = 0;
  long failures = 0;
};

// Plays the file at `timeline_rate` frames per second, up to `seconds` or its end.
Pace play(const std::string& file, double seconds, double timeline_rate) {
  Pace result;
  auto decoder = media::VideoDecoder::open(file);
  if (!decoder) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), decoder.error().c_str());
    return result;
  }
  if (decoder->end() > 0.0) seconds = std::min(seconds, decoder->end());
  const auto start = Clock::now();
  for (long n = 0; static_cast<double>(n) / timeline_rate < seconds; ++n, ++result.frames) {
    auto frame = decoder->get_at(decoder->index_at(static_cast<double>(n) / timeline_rate));
    if (!frame || !media::to_decoded_frame(**frame)) ++result.failures;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  result.pace = seconds / wall;
  return result;
}

// The machine is shared, so both sides run three times, interleaved, and each keeps its best.
void compare(const char* what, const std::string& file, const std::string& plain, double seconds) {
  Pace ours, reference;
  for (int round = 0; round < 3; ++round) {
    const Pace a = play(file, seconds, 30.0);
    const Pace b = play(plain, seconds, 30.0);
    if (a.pace > ours.pace) ours = a;
    if (b.pace > reference.pace) reference = b;
  }
  std::printf("%-34s %6.2fx real time (%ld frames, %ld failed); plain MP4 from 0 %6.2fx; ratio %.3f\n", what,
              ours.pace, ours.frames, ours.failures, reference.pace, ours.pace / reference.pace);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: playback_pace DATA_DIR\n"), 2;
  const std::string data = argv[1];
  std::printf("playback pace, best of 3, 1080p at 30 fps, 10 s each:\n");
  compare("clip with dropped frames", data + "/pace_gaps.mp4", data + "/pace_plain.mp4", 10.0);
  compare("MPEG-TS (H.264, starts near 1.4 s)", data + "/pace.ts", data + "/pace_plain.mp4", 10.0);
  compare("rotated by 90 degrees", data + "/pace_rotated.mp4", data + "/pace_plain.mp4", 10.0);
  return 0;
}
