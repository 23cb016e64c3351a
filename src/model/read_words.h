#pragma once
// Words: enumerations of words and the tags of unions. A word is matched byte for byte against
// its list (case counts, nothing trimmed); the value is its position in the list.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "model/read_context.h"

namespace velto::model {

// The position of `word` in `words`, or none.
std::optional<std::size_t> find_word(std::span<const std::string_view> words, std::string_view word);

// An enumeration value: a string holding a word, or an object with exactly one entry whose key is
// the word and whose value is null (from buffered content also an empty object).
// Failures, in this order: "invalid value: map, expected map with a single key" (an object with 0
// or 2+ entries); "invalid type: ..., expected string or map" (any other value); "unknown variant
// `w`, expected <words>"; "invalid type: ..., expected unit" (the entry's value).
bool read_word(const Json& value, std::span<const std::string_view> words, std::size_t& index,
               Reader& reader);

// A union's tag: a string holding a word; from buffered content also a non-negative integer
// selecting the word at that position ("invalid value: integer `n`, expected variant index
// 0 <= i < N" past the end). Anything else: "invalid type: ..., expected variant identifier".
bool read_variant_identifier(const Json& value, std::span<const std::string_view> words,
                             std::size_t& index, Reader& reader);

// An enum class whose values are the positions of `words`.
template <class E, std::size_t N>
bool read_enum(const Json& value, E& out, Reader& reader, const std::array<std::string_view, N>& words) {
  std::size_t index = 0;
  if (!read_word(value, words, index, reader)) return false;
  out = static_cast<E>(index);
  return true;
}

}  // namespace velto::model
