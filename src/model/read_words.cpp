/*
 * Matches words against a list by position, for enumerations and union tags. Both readers send a
 * JSON string through read_word_string, which finds it with find_word and reports an unknown
 * variant on a miss. read_word also takes a one-entry object whose key is the word and whose value
 * counts as unit. read_variant_identifier also takes, only while the reader reads buffered
 * content, a non-negative integer used directly as the position. Neither writes `index` unless the
 * whole value passes.
 */
#include "model/read_words.h"

#include <cstdint>
#include <string>

namespace velto::model {

// A plain scan, so a word listed twice resolves to its first position, and an empty list never
// matches.
std::optional<std::size_t> find_word(std::span<const std::string_view> words, std::string_view word) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word) return i;
  }
  return std::nullopt;
}

namespace {

// A string holding a word: its position in `words`.
bool read_word_string(const Json& value, std::span<const std::string_view> words, std::size_t& index,
                      Reader& reader) {
  // Callers reach this only after is_string(), so get_ref cannot throw here.
  const auto& word = value.get_ref<const std::string&>();
  const auto found = find_word(words, word);
  if (!found) return reader.unknown_variant(word, words);
  index = *found;
  return true;
}

}  // namespace

bool read_word(const Json& value, std::span<const std::string_view> words, std::size_t& index,
               Reader& reader) {
  if (value.is_string()) return read_word_string(value, words, index, reader);
  if (!value.is_object()) return reader.invalid_type(value, "string or map");
  const auto& entries = value.get_ref<const Json::object_t&>();
  // The size is checked before the key is looked up, so an object of two known words still fails
  // as "map with a single key", not as an unknown variant.
  if (entries.size() != 1) return reader.invalid_value(value, "map with a single key");
  const auto& [word, payload] = *entries.begin();
  const auto found = find_word(words, word);
  if (!found) return reader.unknown_variant(word, words);
  // {"w":null} is unit in any reading; {"w":{}} is unit only when the reader is in buffered
  // content. Any other payload fails as "expected unit".
  const bool unit = payload.is_null() || (reader.buffered() && payload.is_object() && payload.empty());
  if (!unit) return reader.invalid_type(payload, "unit");
  index = *found;
  return true;
}

bool read_variant_identifier(const Json& value, std::span<const std::string_view> words,
                             std::size_t& index, Reader& reader) {
  if (value.is_string()) return read_word_string(value, words, index, reader);
  // A float fails is_number_integer, and a negative int64 fails the >= 0 test; both end as
  // "expected variant identifier". Outside buffered content, even 0 is rejected.
  const bool position = reader.buffered() &&
                        (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0));
  if (!position) return reader.invalid_type(value, "variant identifier");
  const auto n = value.is_number_unsigned() ? value.get<std::uint64_t>()
                                            : static_cast<std::uint64_t>(value.get<std::int64_t>());
  // With three words, n = 3 fails as "variant index 0 <= i < 3"; n = 2 selects the last word.
  if (n >= words.size()) {
    std::string expected = "variant index 0 <= i < ";
    expected += std::to_string(words.size());
    return reader.invalid_value(value, expected);
  }
  index = static_cast<std::size_t>(n);
  return true;
}

}  // namespace velto::model
