#pragma once
// The library: saved clips (a stretch of an asset in seconds) filed in folders, as
// `update_library` pushes it.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace velto::model {

class Reader;

struct LibraryClip {
  std::string id;
  std::string asset_id;
  std::string name;
  std::optional<std::string> description;
  double in_seconds = 0.0;
  double out_seconds = 0.0;
  std::optional<std::string> thumbnail;
  std::optional<std::string> parent_id;  // the LibraryFolder holding the clip; none at the top

  bool operator==(const LibraryClip&) const = default;
};

struct LibraryFolder {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;

  bool operator==(const LibraryFolder&) const = default;
};

struct Library {
  std::vector<LibraryClip> clips;
  std::vector<LibraryFolder> folders;  // absent in JSON: empty

  bool operator==(const Library&) const = default;
};

// Reads the library from a parsed value (object form, or [clips] / [clips, folders]); clips and
// folders take their object form or the array of all their fields. Error: the one reader message.
// Pure; any thread.
velto::Result<Library> read_library(const nlohmann::json& value);

// Reading-framework hooks (model/read.h).
bool read_value(const nlohmann::json& value, LibraryClip& out, Reader& reader);
bool read_value(const nlohmann::json& value, LibraryFolder& out, Reader& reader);
bool read_value(const nlohmann::json& value, Library& out, Reader& reader);

}  // namespace velto::model
