#pragma once
// The open project's settings, as `update_project` pushes them.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace velto::model {

class Reader;

struct Project {
  std::string id;
  std::string name;
  double fps = 0.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitdepth = 0;
  double samplerate = 0.0;
  std::string created_at;  // ISO 8601 text, kept as text
  std::string updated_at;

  bool operator==(const Project&) const = default;
};

// Reads a project from a parsed value: an object with all nine keys, or the array of the nine
// values in declaration order. Error: the one reader message (e.g. "missing field `id`").
// Pure; any thread.
velto::Result<Project> read_project(const nlohmann::json& value);

// Reading-framework hook (model/read.h), for readers that hold a project.
bool read_value(const nlohmann::json& value, Project& out, Reader& reader);

}  // namespace velto::model
