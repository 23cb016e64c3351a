// Reading an `update_timelines` payload of 10,000 clips (5 tracks, keyframes on a third of the
// clips) against the bare nlohmann parse of the same text, timed in the same run. The parse is the
// floor; the whole read (parse_json + read_update_timelines_args) aims at no more than twice it.
// Prints figures only; it asserts nothing about time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/command_args.h"
#include "model/float_format.h"
#include "model/json_parse.h"

namespace {

using velto::model::format_float;

// Five tracks of 2,000 clips make the 10,000 clips; tracks 0 to 2 are video and tracks 3 and 4 are
// audio.
constexpr int kTracks = 5;
constexpr int kClipsPerTrack = 2000;

// Gives every clip whose argument is a multiple of 3 three keyframes on each of x, y and opacity,
// at frames 0, 15 and 30, with the middle one easeInOut. The value is 0.25 times (keyframe +
// property), so y's last keyframe is 0.75. Other clips get an empty object.
std::string keyframes(int clip) {
  if (clip % 3 != 0) return "{}";
  std::string text = "{";
  const char* properties[] = {"x", "y", "opacity"};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) text += ",";
    text += "\"" + std::string(properties[p]) + "\":[";
    for (int k = 0; k < 3; ++k) {
      if (k > 0) text += ",";
      text += R"({"frame":)" + std::to_string(k * 15) + R"(,"value":)" + format_float(0.25 * (k + p)) +
              R"(,"interpolation":")" + (k == 1 ? "easeInOut" : "linear") + "\"}";
    }
    text += "]";
  }
  return text + "}";
}

std::string clip(int track, int index) {
  // Ids are unique across tracks: track 3, index 5 gives clip-6005, an audio clip with asset-88,
  // in point 5 and out point 125.5.
  const int id = track * kClipsPerTrack + index;
  const bool audio = track >= 3;
  // startFrame steps by 130 per clip within the track. groupId is nonzero only on every fourth
  // index, and keyframes is chosen by id rather than by index.
  std::string text = R"({"id":"clip-)" + std::to_string(id) + R"(","type":")" + (audio ? "audio" : "video") +
                     R"(","assetId":"asset-)" + std::to_string(id % 97) + R"(","name":"Clip )" + std::to_string(id) +
                     R"(","inPoint":)" + format_float(id % 50) + R"(,"outPoint":)" + format_float(id % 50 + 120.5) +
                     R"(,"startFrame":)" + std::to_string(index * 130) + R"(,"groupId":)" +
                     std::to_string(index % 4 == 0 ? 1718000000000000 + id : 0) + R"(,"keyframes":)" + keyframes(id);
  // Only video clips carry speed and a transform, and every tenth of them names a node graph.
  if (!audio) {
    text += R"(,"speed":1,"transform":{"x":0,"y":0,"scaleX":1,"scaleY":1,"rotation":0,"opacity":1})";
    if (index % 10 == 0) text += R"(,"nodeGraphId":"graph-1")";
  }
  return text + "}";
}

std::string payload() {
  std::string video;
  std::string audio;
  for (int t = 0; t < kTracks; ++t) {
    std::string track = R"({"id":"track-)" + std::to_string(t) + R"(","name":"Track )" + std::to_string(t) +
                        R"(","clips":[)";
    for (int c = 0; c < kClipsPerTrack; ++c) {
      if (c > 0) track += ",";
      track += clip(t, c);
    }
    track += "]}";
    // Tracks 0 to 2 go to the video list and tracks 3 and 4 to the audio one, with a comma only
    // between entries.
    std::string& list = t >= 3 ? audio : video;
    if (!list.empty()) list += ",";
    list += track;
  }
  return R"({"timelines":[{"id":"main","name":"Main","audioTrack":[)" + audio + R"(],"videoTrack":[)" + video +
         R"(],"fps":30,"width":1920,"height":1080}]})";
}

template <class Work>
double time_ms(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Two decimals through the program's one float formatter.
std::string two_decimals(double value) { return format_float(std::round(value * 100.0) / 100.0); }

// Takes the upper middle: with 15 runs, that is the eighth fastest.
double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const std::string text = payload();
  std::size_t clips = 0;
  {
    const auto parsed = velto::model::parse_json(text);
    const velto::model::CommandPayload request{&parsed.value()};
    const auto args = velto::model::read_update_timelines_args(request);
    if (!args.ok()) {
      std::fprintf(stderr, "payload rejected: %s\n", args.error().c_str());
      return 1;
    }
    for (const auto& track : args->timelines.at(0).video_track) clips += track.clips.size();
    for (const auto& track : args->timelines.at(0).audio_track) clips += track.clips.size();
  }

  // The measurements alternate round by round, so that each sees the same load on a shared machine.
  constexpr int kRuns = 15;
  // sink adds a size from every timed call and sets the exit status, so every timed result is
  // used.
  std::size_t sink = 0;
  // Parsed once, outside the loop, so that read_only times the args read without the parse.
  const auto parsed = velto::model::parse_json(text);
  std::vector<double> parse_only, our_parse, read_only, whole_read;
  // Each run times all four in the same order, so the four medians come from matching rounds.
  for (int run = 0; run < kRuns; ++run) {
    parse_only.push_back(time_ms([&] { sink += nlohmann::json::parse(text).size(); }));
    our_parse.push_back(time_ms([&] { sink += velto::model::parse_json(text)->size(); }));
    read_only.push_back(time_ms([&] {
      const auto args = velto::model::read_update_timelines_args(velto::model::CommandPayload{&parsed.value()});
      sink += args->timelines.size();
    }));
    whole_read.push_back(time_ms([&] {
      const auto value = velto::model::parse_json(text);
      const auto args = velto::model::read_update_timelines_args(velto::model::CommandPayload{&value.value()});
      sink += args->timelines.size();
    }));
  }
  const double floor = median(parse_only);
  const double whole = median(whole_read);

  std::printf("update_timelines payload: %zu clips, %zu bytes, median of %d runs\n", clips, text.size(), kRuns);
  std::printf("  nlohmann::json::parse (floor)         %s ms\n", two_decimals(floor).c_str());
  std::printf("  parse_json                            %s ms\n", two_decimals(median(our_parse)).c_str());
  std::printf("  read_update_timelines_args alone      %s ms\n", two_decimals(median(read_only)).c_str());
  // The ratio divides the median of the whole read by the median of the bare parse.
  std::printf("  whole read (parse_json + args read)   %s ms = %sx the floor (goal <= 2x)\n",
              two_decimals(whole).c_str(), two_decimals(whole / floor).c_str());
  return sink == 0 ? 1 : 0;
}
