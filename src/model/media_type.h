#pragma once
#include <cstdint>

namespace velto::model {

// The kind of a media file; the JSON words are "video", "audio" and "image".
enum class MediaType : std::uint8_t { Video = 0, Audio = 1, Image = 2 };

}  // namespace velto::model
