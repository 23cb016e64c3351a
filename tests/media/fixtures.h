#pragma once
// Paths of the media fixtures made by make_fixtures.sh, and their RGBA oracles.

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace velto::media::testing {

inline std::string fixture(const std::string& name) {
  return std::string(VELTO_MEDIA_FIXTURES) + "/" + name;
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Oracles are read once per test process.
inline const std::vector<std::uint8_t>& oracle_bytes(const std::string& name) {
  static std::map<std::string, std::vector<std::uint8_t>> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(name, read_bytes(fixture(name + ".rgba"))).first;
  return it->second;
}

// Frame `index` of an oracle holding frames of width x height RGBA back to back.
inline std::vector<std::uint8_t> oracle_frame(const std::string& name, std::uint32_t width,
                                              std::uint32_t height, std::int64_t index) {
  const std::vector<std::uint8_t>& all = oracle_bytes(name);
  const std::size_t size = std::size_t{width} * height * 4;
  const std::size_t at = static_cast<std::size_t>(index) * size;
  if (at + size > all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(at),
          all.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

}  // namespace velto::media::testing
