#pragma once
// The media pool: the imported files and the folders that arrange them, as `update_media_pool`
// pushes them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "model/media_type.h"

namespace velto::model {

class Reader;

struct MediaAsset {
  std::string id;
  std::string name;
  MediaType type = MediaType::Video;
  double duration = 0.0;  // seconds
  std::optional<double> fps;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> path;
  std::optional<bool> has_audio;
  std::optional<std::string> parent_id;  // the MediaFolder holding the asset; none at the top
  std::optional<std::string> hash;
  std::optional<std::string> thumbnail;  // a data URL

  bool operator==(const MediaAsset&) const = default;
};

struct MediaFolder {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::optional<std::string> path;  // the directory it mirrors, when a whole directory was imported

  bool operator==(const MediaFolder&) const = default;
};

struct MediaPool {
  std::vector<MediaAsset> assets;
  std::vector<MediaFolder> folders;  // absent in JSON: empty

  bool operator==(const MediaPool&) const = default;
};

// Reads the pool from a parsed value (object form, or [assets] / [assets, folders]); assets and
// folders take their object form or the array of all their fields. Error: the one reader message.
// Pure; any thread.
velto::Result<MediaPool> read_media_pool(const nlohmann::json& value);

// Reading-framework hooks (model/read.h).
bool read_value(const nlohmann::json& value, MediaType& out, Reader& reader);
bool read_value(const nlohmann::json& value, MediaAsset& out, Reader& reader);
bool read_value(const nlohmann::json& value, MediaFolder& out, Reader& reader);
bool read_value(const nlohmann::json& value, MediaPool& out, Reader& reader);

}  // namespace velto::model
