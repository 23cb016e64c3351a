#pragma once
#include <cstdint>
#include <string>

namespace velto::model {

// A thumbnail picture (the answer of `generate_thumbnail`): RGBA rows from the top, Base64 text.
struct ThumbnailResult {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba_base64;
};

}  // namespace velto::model
