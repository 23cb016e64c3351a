#pragma once
// Readers of the composite targets, built on the element readers:
//   std::optional<X>           null gives none, anything else is read as X (with X's texts)
//   std::vector<X>             a JSON array, element by element in order ("a sequence")
//   unordered_map / map        a JSON object from string keys, values in key order ("a map")
//   std::array<X, N>           exactly N elements ("an array of length N"; a longer array gives
//                              the source's too-long text with N)
// The first failing element ends the read with its message; no element's position is reported.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/read_context.h"
#include "model/read_primitives.h"

namespace velto::model {

template <class T>
bool read_value(const Json& value, std::optional<T>& out, Reader& reader) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  out.emplace();
  if (read_value(value, *out, reader)) return true;
  out.reset();
  return false;
}

template <class T, class Allocator>
bool read_value(const Json& value, std::vector<T, Allocator>& out, Reader& reader) {
  if (!value.is_array()) return reader.invalid_type(value, "a sequence");
  const auto& elements = value.get_ref<const Json::array_t&>();
  out.clear();
  out.reserve(elements.size());
  for (const Json& element : elements) {
    out.emplace_back();
    if (!read_value(element, out.back(), reader)) return false;
  }
  return true;
}

namespace detail {

template <class Map>
bool read_map(const Json& value, Map& out, Reader& reader) {
  if (!value.is_object()) return reader.invalid_type(value, "a map");
  const auto& entries = value.get_ref<const Json::object_t&>();
  out.clear();
  for (const auto& [key, element] : entries) {
    typename Map::mapped_type item{};
    if (!read_value(element, item, reader)) return false;
    out.insert_or_assign(key, std::move(item));
  }
  return true;
}

}  // namespace detail

template <class T, class Hash, class Equal, class Allocator>
bool read_value(const Json& value, std::unordered_map<std::string, T, Hash, Equal, Allocator>& out,
                Reader& reader) {
  return detail::read_map(value, out, reader);
}

template <class T, class Compare, class Allocator>
bool read_value(const Json& value, std::map<std::string, T, Compare, Allocator>& out, Reader& reader) {
  return detail::read_map(value, out, reader);
}

template <class T, std::size_t N>
bool read_value(const Json& value, std::array<T, N>& out, Reader& reader) {
  static constexpr auto expected = [] {
    std::array<char, 24> text{"an array of length "};
    std::size_t at = 19;
    if (N >= 10) text[at++] = static_cast<char>('0' + (N / 10) % 10);
    text[at] = static_cast<char>('0' + N % 10);
    return text;
  }();
  static_assert(N < 100, "fixed-length arrays hold fewer than 100 elements");
  const std::string_view expectation(expected.data());
  if (!value.is_array()) return reader.invalid_type(value, expectation);
  const auto& elements = value.get_ref<const Json::array_t&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (i >= elements.size()) return reader.invalid_length(elements.size(), expectation);
    if (!read_value(elements[i], out[i], reader)) return false;
  }
  if (elements.size() > N) return reader.too_long(elements.size(), N);
  return true;
}

}  // namespace velto::model
