#pragma once
// Audio analysis of a media file at a moment: the audio frame that covers the time, converted to
// mono 32-bit floats at the file's own rate, measured (window_measures.h). Calls for the same
// (audio track id, asset id) share an open decoder, the converter and the previous spectrum, so
// playing forward decodes the file sequentially and the transient compares with the last call.
//
// Blocks (decoding); run it on the blocking pool. Analyses of one key never overlap (the key's
// state has its own mutex); different keys run in parallel.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/result.h"
#include "rework/audio_analysis/window_measures.h"

namespace velto::audio {

struct AudioAnalysisState;

// Key (audio track id, asset id) to its shared state. Entries are added by analyse_audio_window
// and never removed by it; the owner may clear() it, for instance when the project changes.
class AudioAnalysisMap {
 public:
  AudioAnalysisMap();
  ~AudioAnalysisMap();
  AudioAnalysisMap(const AudioAnalysisMap&) = delete;
  AudioAnalysisMap& operator=(const AudioAnalysisMap&) = delete;

  std::size_t size() const;
  void clear();

 private:
  friend Result<AudioAnalysis> analyse_audio_window(AudioAnalysisMap&, const std::string&, const std::string&,
                                                    const std::string&, double);
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;  // held for one look-up or one insertion, never while decoding
  std::map<Key, std::shared_ptr<AudioAnalysisState>> states_;
};

// The analysis at `seconds` in the file at `path`. Errors: the audio decoder's texts ("no audio
// stream in file", FFmpeg's texts, "reached end of stream before {t}s") and the converter's FFmpeg
// texts. A failed open stores nothing, so the next call tries again.
Result<AudioAnalysis> analyse_audio_window(AudioAnalysisMap& map, const std::string& track_id,
                                           const std::string& asset_id, const std::string& path, double seconds);

}  // namespace velto::audio
