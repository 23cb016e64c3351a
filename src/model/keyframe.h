#pragma once
// Keyframes: per animated property of a clip, a list of keys with the easing towards the next.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velto::model {

class Reader;

enum class KeyframeInterpolation : std::uint8_t { Hold = 0, Linear = 1, EaseIn = 2, EaseOut = 3, EaseInOut = 4 };

inline constexpr std::array<std::string_view, 5> kKeyframeInterpolationWords{
    "hold", "linear", "easeIn", "easeOut", "easeInOut"};

struct Keyframe {
  std::int64_t frame = 0;  // counted from the clip's start frame
  double value = 0.0;
  KeyframeInterpolation interpolation = KeyframeInterpolation::Linear;  // easing towards the next key

  bool operator==(const Keyframe&) const = default;
};

// The keys of one property in the order written (not sorted by frame).
using KeyframeList = std::vector<Keyframe>;
// Property name (any name; the engine looks up the ones it animates) to its keys.
using KeyframeMap = std::unordered_map<std::string, KeyframeList>;

// Reading-framework hooks (model/read.h). Read inside clips: a Keyframe is the object of "frame",
// "value", "interpolation" (all required) or the array of the three.
bool read_value(const nlohmann::json& value, KeyframeInterpolation& out, Reader& reader);
bool read_value(const nlohmann::json& value, Keyframe& out, Reader& reader);

}  // namespace velto::model
