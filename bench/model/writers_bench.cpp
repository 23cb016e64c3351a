// Writes 10,000 `frame-ready` payloads of 8 active clips each and reports the rate, beside the
// JSON library's own writer (nlohmann::json::dump) on the same payloads as value trees, measured
// in the same run. Prints figures only; it asserts nothing about time.
// Usage: writers_bench [rounds]   (best of `rounds`, default 5)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/frame_payload.h"
#include "model/result_writers.h"

namespace {

using velto::model::ActiveClip;
using velto::model::FramePayload;
using velto::model::Transform;

constexpr int kPayloads = 10'000;
constexpr int kClips = 8;

std::string clip_id(int clip) {
  char text[40];
  std::snprintf(text, sizeof text, "3f2c9a1e-7b4d-4c21-9e8f-%012d", clip);
  return text;
}

// Frame by frame, as the frame loop fills them: moving, scaling and fading clips.
std::vector<FramePayload> make_payloads() {
  std::vector<FramePayload> payloads(kPayloads);
  for (int frame = 0; frame < kPayloads; ++frame) {
    FramePayload& payload = payloads[static_cast<std::size_t>(frame)];
    for (int clip = 0; clip < kClips; ++clip) {
      const double t = frame * 0.037 + clip;
      const std::string id = clip_id(clip);
      payload.active_clips[id] = ActiveClip{
          id, Transform{t * 12.5 - 640.0, 360.0 - t * 3.25, 1.0 + t * 0.001, 0.75, t * 0.1, 1.0 / (1.0 + t)},
          clip % 3 == 0};
    }
    payload.playback = {frame, true, false, 0.8, 1.0};
    payload.sequence = 42;
  }
  return payloads;
}

nlohmann::json as_tree(const FramePayload& payload) {
  nlohmann::json clips = nlohmann::json::object();
  for (const auto& [id, clip] : payload.active_clips) {
    const Transform& t = clip.transform;
    clips[id] = {{"clipId", clip.clip_id},
                 {"transform", {{"x", t.x}, {"y", t.y}, {"scaleX", t.scale_x}, {"scaleY", t.scale_y},
                                {"rotation", t.rotation}, {"opacity", t.opacity}}},
                 {"isAnimated", clip.is_animated}};
  }
  const auto& p = payload.playback;
  return {{"activeClips", clips},
          {"playback", {{"currentFrame", p.current_frame}, {"isPlaying", p.is_playing}, {"loop", p.loop},
                        {"volume", p.volume}, {"speed", p.speed}}},
          {"sequence", payload.sequence}};
}

template <class Write>
double seconds_of(std::size_t& bytes, Write&& write) {
  bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  write(bytes);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

void report(const char* name, double seconds, std::size_t bytes) {
  std::printf("%-34s %8.1f ms  %10.0f payloads/s  %7.1f MB/s\n", name, seconds * 1e3,
              kPayloads / seconds, static_cast<double>(bytes) / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto payloads = make_payloads();
  std::vector<nlohmann::json> trees;
  trees.reserve(payloads.size());
  for (const auto& payload : payloads) trees.push_back(as_tree(payload));

  // Rounds alternate between the two writers, so that a busy spell of the shared machine falls on
  // both; the best round of each is reported.
  std::size_t ours_bytes = 0;
  std::size_t reference_bytes = 0;
  double ours = 1e300;
  double reference = 1e300;
  for (int round = 0; round < rounds; ++round) {
    ours = std::min(ours, seconds_of(ours_bytes, [&](std::size_t& bytes) {
      for (const auto& payload : payloads) bytes += velto::model::serialize_frame_payload(payload).size();
    }));
    reference = std::min(reference, seconds_of(reference_bytes, [&](std::size_t& bytes) {
      for (const auto& tree : trees) bytes += tree.dump().size();
    }));
  }

  std::printf("frame-ready: %d payloads x %d active clips, best of %d rounds\n", kPayloads, kClips, rounds);
  report("serialize_frame_payload", ours, ours_bytes);
  report("reference: nlohmann::json::dump", reference, reference_bytes);
  std::printf("ratio (ours / reference): %.2f\n", ours / reference);
  return 0;
}
