#pragma once
// Paths of the fixtures that make_fixtures.sh makes in the build folder.

#include <string>

namespace velto::audio::testing {

inline std::string fixture(const std::string& name) { return std::string(VELTO_AUDIO_FIXTURES) + "/" + name; }

}  // namespace velto::audio::testing
