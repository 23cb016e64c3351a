#pragma once
// Tagged unions.
//
// Internally tagged (the tag stands among the variant's own keys, as "type" of a clip or "kind" of
// a node): the entries are walked in key order; the tag's value is read at once as a variant
// identifier (read_variant_identifier); every other entry is set aside unread. Without a tag:
// "missing field `<tag>`". The chosen variant then reads the set-aside entries as buffered
// content. From an array, the first element is the tag and the rest go to the variant as a
// buffered sequence (an empty array: "missing field `<tag>`"). Any other value: "invalid type:
// ..., expected <expecting>".
//
// Adjacently tagged (tag and content under two keys of one object): the tag is read first by the
// enumeration rule (read_word), then the content; either absent gives its missing-field message;
// other keys are skipped. Array form [tag, content]: the tag as a variant identifier, too short
// "invalid length n, expected <expecting>", too long the source's too-long text with 2.

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "model/read_context.h"
#include "model/read_record.h"
#include "model/read_words.h"

namespace velto::model {

template <class T>
struct InternallyTagged {
  std::string_view tag_key;                 // "type"
  std::string_view expecting;               // "internally tagged enum Clip"
  std::span<const std::string_view> words;  // the variants' words in declaration order
  // Reads the variant at `index` from the rest of the value (read as buffered content).
  bool (*read_variant)(std::size_t index, const Buffered& rest, T& out, Reader& reader);
};

template <class T>
struct AdjacentlyTagged {
  std::string_view tag_key;                 // "type"
  std::string_view content_key;             // "value"
  std::string_view expecting;               // "adjacently tagged enum ParamValue"
  std::span<const std::string_view> words;
  // Reads the content of the variant at `index`.
  bool (*read_content)(std::size_t index, const Json& content, T& out, Reader& reader);
};

namespace detail {

template <class T, class Entries>
bool read_tag_pass(const Entries& entries, std::size_t size_hint, T& out, Reader& reader,
                   const InternallyTagged<T>& tagged) {
  std::vector<Entry> rest;
  rest.reserve(size_hint);
  std::size_t index = 0;
  bool found = false;
  const bool walked = each_entry(entries, [&](std::string_view key, const Json& value) {
    if (key != tagged.tag_key) {
      rest.push_back(Entry{key, &value});
      return true;
    }
    found = true;
    return read_variant_identifier(value, tagged.words, index, reader);
  });
  if (!walked) return false;
  if (!found) return reader.missing_field(tagged.tag_key);
  BufferedScope scope(reader);
  return tagged.read_variant(index, Buffered::map(rest), out, reader);
}

template <class T>
bool read_tag_first(std::span<const Json> elements, T& out, Reader& reader,
                    const InternallyTagged<T>& tagged) {
  if (elements.empty()) return reader.missing_field(tagged.tag_key);
  std::size_t index = 0;
  if (!read_variant_identifier(elements.front(), tagged.words, index, reader)) return false;
  BufferedScope scope(reader);
  return tagged.read_variant(index, Buffered::sequence(elements.subspan(1)), out, reader);
}

}  // namespace detail

template <class T>
bool read_internally_tagged(const Json& value, T& out, Reader& reader, const InternallyTagged<T>& tagged) {
  if (value.is_object()) return detail::read_tag_pass(value, value.size(), out, reader, tagged);
  if (value.is_array()) {
    const auto& elements = value.get_ref<const Json::array_t&>();
    return detail::read_tag_first(std::span<const Json>(elements), out, reader, tagged);
  }
  return reader.invalid_type(value, tagged.expecting);
}

// The same union read from set-aside content (a union flattened into a record).
template <class T>
bool read_internally_tagged(const Buffered& content, T& out, Reader& reader,
                            const InternallyTagged<T>& tagged) {
  if (content.is_sequence) return detail::read_tag_first(content.elements, out, reader, tagged);
  return detail::read_tag_pass(content.entries, content.entries.size(), out, reader, tagged);
}

template <class T>
bool read_adjacently_tagged(const Json& value, T& out, Reader& reader, const AdjacentlyTagged<T>& tagged) {
  std::size_t index = 0;
  if (value.is_object()) {
    const auto& entries = value.get_ref<const Json::object_t&>();
    const auto tag = entries.find(std::string(tagged.tag_key));
    if (tag == entries.end()) return reader.missing_field(tagged.tag_key);
    if (!read_word(tag->second, tagged.words, index, reader)) return false;
    const auto content = entries.find(std::string(tagged.content_key));
    if (content == entries.end()) return reader.missing_field(tagged.content_key);
    return tagged.read_content(index, content->second, out, reader);
  }
  if (value.is_array()) {
    const auto& elements = value.get_ref<const Json::array_t&>();
    if (elements.empty()) return reader.invalid_length(0, tagged.expecting);
    if (!read_variant_identifier(elements[0], tagged.words, index, reader)) return false;
    if (elements.size() == 1) return reader.invalid_length(1, tagged.expecting);
    if (!tagged.read_content(index, elements[1], out, reader)) return false;
    if (elements.size() > 2) return reader.too_long(elements.size(), 2);
    return true;
  }
  return reader.invalid_type(value, tagged.expecting);
}

// A read_variant for a std::variant whose alternatives are read from buffered content
// (`read_buffered` of each alternative): emplaces alternative `index` and reads it.
template <class Variant, std::size_t I = 0>
bool read_variant_alternative(std::size_t index, const Buffered& rest, Variant& out, Reader& reader) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index == I) return read_buffered(rest, out.template emplace<I>(), reader);
    return read_variant_alternative<Variant, I + 1>(index, rest, out, reader);
  } else {
    return false;
  }
}

}  // namespace velto::model
