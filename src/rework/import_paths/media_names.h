#pragma once
// What a file name says about a media file: its kind by extension, and the name shown for it.

#include <optional>
#include <string>
#include <string_view>

#include "model/media_type.h"

namespace velto::media {

// The text after the last dot of a file name; none when the name has no dot or its only dot is
// its first character (".mp4" has no extension).
std::optional<std::string_view> file_extension(std::string_view file_name);

// The file name without its extension; "untitled" when that is empty or not valid UTF-8.
std::string display_name(std::string_view file_name);

// The kind of an imported extension, compared lower-cased (ASCII); none for anything else,
// including text that is not valid UTF-8.
std::optional<model::MediaType> media_type_for_extension(std::string_view extension);

bool is_valid_utf8(std::string_view text);

}  // namespace velto::media
