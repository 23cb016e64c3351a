#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velto::model {

// The kind of a media file; the JSON words are "video", "audio" and "image".
enum class MediaType : std::uint8_t { Video = 0, Audio = 1, Image = 2 };

// The words of MediaType in the order of its values (read by the media pool, written by import).
inline constexpr std::array<std::string_view, 3> kMediaTypeWords{"video", "audio", "image"};

constexpr std::string_view media_type_word(MediaType type) {
  return kMediaTypeWords[static_cast<std::size_t>(type)];
}

}  // namespace velto::model
