/*
 * Classifies file names by their extension and derives the names shown for them, both guarded by a
 * hand-written UTF-8 check. The extension table is searched linearly after ASCII lower-casing.
 * display_name and media_type_for_extension reject any text that is_valid_utf8 refuses.
 */
#include "rework/import_paths/media_names.h"

#include <array>
#include <cstdint>
#include <utility>

namespace velto::media {
namespace {

using model::MediaType;

// All entries are lowercase so a lowered extension compares directly; adding one means raising the
// count 18.
constexpr std::array<std::pair<std::string_view, MediaType>, 18> kExtensions{{
    {"mp4", MediaType::Video}, {"mov", MediaType::Video}, {"mkv", MediaType::Video},
    {"avi", MediaType::Video}, {"m4v", MediaType::Video}, {"webm", MediaType::Video},
    {"mp3", MediaType::Audio}, {"wav", MediaType::Audio}, {"aac", MediaType::Audio},
    {"m4a", MediaType::Audio}, {"ogg", MediaType::Audio}, {"flac", MediaType::Audio},
    {"jpg", MediaType::Image}, {"jpeg", MediaType::Image}, {"png", MediaType::Image},
    {"gif", MediaType::Image}, {"bmp", MediaType::Image}, {"webp", MediaType::Image},
}};

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // An ASCII byte is a complete one-byte sequence with nothing more to check.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      // A continuation byte (10xxxxxx), or any byte from 0xF8 up, cannot start a sequence.
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::array<std::uint32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by sequence length: C0 80 decodes to 0, below the 0x80 minimum for two
    // bytes, so it is rejected as overlong.
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<std::string_view> file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // "a." gives an empty extension, which matches no table entry.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string display_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem =
      (dot == std::string_view::npos || dot == 0) ? file_name : file_name.substr(0, dot);
  // "archive.tar.gz" gives "archive.tar"; ".mp4" keeps its whole name because its only dot is the
  // first character.
  if (stem.empty() || !is_valid_utf8(stem)) return "untitled";
  return std::string(stem);
}

std::optional<model::MediaType> media_type_for_extension(std::string_view extension) {
  if (!is_valid_utf8(extension)) return std::nullopt;
  std::string lower(extension);
  for (char& c : lower) {
    // Only A to Z change, so the bytes of multi-byte characters pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [name, type] : kExtensions) {
    if (lower == name) return type;
  }
  return std::nullopt;
}

}  // namespace velto::media
