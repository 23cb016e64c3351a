// Reading an `update_timelines` payload of 10,000 clips (5 tracks, keyframes on a third of the
// clips) against the bare nlohmann parse of the same text, timed in the same run. The parse is the
// floor; the whole read (parse_json + read_update_timelines_args) aims at no more than twice it.
// Prints figures only; it asserts nothing about time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/command_args.h"
#include "model/float_format.h"
#include "model/json_parse.h"

namespace {

using velto::model::format_float;

constexpr int kTracks = 5;
constexpr int kClipsPerTrack = 2000;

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
  const int id = track * kClipsPerTrack + index;
  const bool audio = track >= 3;
  std::string text = R"({"id":"clip-)" + std::to_string(id) + R"(","type":")" + (audio ? "audio" : "video") +
                     R"(","assetId":"asset-)" + std::to_string(id % 97) + R"(","name":"Clip )" + std::to_string(id) +
                     R"(","inPoint":)" + format_float(id % 50) + R"(,"outPoint":)" + format_float(id % 50 + 120.5) +
                     R"(,"startFrame":)" + std::to_string(index * 130) + R"(,"groupId":)" +
                     std::to_string(index % 4 == 0 ? 1718000000000000 + id : 0) + R"(,"keyframes":)" + keyframes(id);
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
    std::string& list = t >= 3 ? audio : video;
    if (!list.empty()) list += ",";
    list += track;
  }
  return R"({"timelines":[{"id":"main","name":"Main","audioTrack":[)" + audio + R"(],"videoTrack":[)" + video +
         R"(],"fps":30,"width":1920,"height":1080}]})";
}

template <class Work>
double median_ms(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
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

  constexpr int kRuns = 15;
  std::size_t sink = 0;
  const double parse_only = median_ms(kRuns, [&] { sink += nlohmann::json::parse(text).size(); });
  const double our_parse = median_ms(kRuns, [&] { sink += velto::model::parse_json(text)->size(); });
  const double whole_read = median_ms(kRuns, [&] {
    const auto parsed = velto::model::parse_json(text);
    const auto args = velto::model::read_update_timelines_args(velto::model::CommandPayload{&parsed.value()});
    sink += args->timelines.size();
  });
  const auto parsed = velto::model::parse_json(text);
  const double read_only = median_ms(kRuns, [&] {
    const auto args = velto::model::read_update_timelines_args(velto::model::CommandPayload{&parsed.value()});
    sink += args->timelines.size();
  });

  std::printf("update_timelines payload: %zu clips, %zu bytes, median of %d runs\n", clips, text.size(), kRuns);
  std::printf("  nlohmann::json::parse (floor)         %8.2f ms\n", parse_only);
  std::printf("  parse_json                            %8.2f ms\n", our_parse);
  std::printf("  read_update_timelines_args alone      %8.2f ms\n", read_only);
  std::printf("  whole read (parse_json + args read)   %8.2f ms  = %.2fx the floor (goal <= 2x)\n", whole_read,
              whole_read / parse_only);
  return sink == 0 ? 1 : 0;
}
