#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/media_type.h"

namespace velto::model {

// One imported file as the media probe describes it (the answer of `import_paths`).
struct ProbedMedia {
  std::string path;
  std::string name;
  MediaType kind = MediaType::Video;
  double duration = 0.0;                 // seconds
  std::optional<double> fps;             // none when the file has no known rate
  std::optional<std::uint32_t> width;    // none when no picture size was found
  std::optional<std::uint32_t> height;
  bool has_audio = false;
  std::string hash;                      // content hash text; empty when it could not be computed
};

// A media file an import found but could not describe (the `import-skipped` event).
struct SkippedMedia {
  std::string path;
  std::string reason;  // e.g. FFmpeg's description of why the file cannot be opened
};

// What the import makes of the paths it was given: the files it describes and those it left out,
// each in walk order.
struct ImportOutcome {
  std::vector<ProbedMedia> media;
  std::vector<SkippedMedia> skipped;
};

}  // namespace velto::model
