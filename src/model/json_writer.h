#pragma once
// The one JSON writer of the engine's results and event payloads.
//
// Rules: compact text (no blank, no line break); a record's fields in declaration order, every key
// always; a list as [..] in order; a string map as {..} in the map's order; strings escaped as
// \" \\ \b \t \n \f \r and \u00xx for the other characters below U+0020, everything else ("/",
// U+007F, non-ASCII) as UTF-8; bytes that are not valid UTF-8 become U+FFFD (one per maximal
// ill-formed subsequence), so writing never fails; integers in full decimal; a finite double
// through format_float (2.0, 0.00001, 1e+16, -0.0); a non-finite double and an empty optional as
// null.
//
// Writers are functions `void write_json(std::string& out, const T&)` found by argument-dependent
// lookup in namespace velto::model, like the readers' read_value. A record declares its table once:
//
//   const auto kActiveClipFields = fields<ActiveClip>(
//       field("clipId", &ActiveClip::clip_id), field("transform", &ActiveClip::transform), ...);
//   void write_json(std::string& out, const ActiveClip& v) { write_record(out, v, kActiveClipFields); }
//
// Everything here is pure and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velto::model {

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD (for text that goes into a
// nlohmann::json value, whose own writer refuses invalid UTF-8).
std::string to_valid_utf8(std::string_view text);

// Appends a JSON value tree by the rules above: object members in the tree's order (ascending byte
// order of the names for nlohmann::json), floats through format_float. For values built in code,
// such as the rejection value of `recompile_node_graph`.
void append_json_value(std::string& out, const nlohmann::json& value);
std::string write_json_value(const nlohmann::json& value);

inline void write_json(std::string& out, bool value) { out += value ? "true" : "false"; }
void write_json(std::string& out, double value);
void write_json(std::string& out, std::int64_t value);
void write_json(std::string& out, std::uint64_t value);
void write_json(std::string& out, std::uint32_t value);
inline void write_json(std::string& out, const std::string& value) { append_json_string(out, value); }

template <class T>
void write_json(std::string& out, const std::optional<T>& value) {
  if (value) {
    write_json(out, *value);
  } else {
    out += "null";
  }
}

template <class T, class Allocator>
void write_json(std::string& out, const std::vector<T, Allocator>& list) {
  out += '[';
  bool first = true;
  for (const T& element : list) {
    if (!first) out += ',';
    first = false;
    write_json(out, element);
  }
  out += ']';
}

template <class T, class Hash, class Equal, class Allocator>
void write_json(std::string& out, const std::unordered_map<std::string, T, Hash, Equal, Allocator>& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, element] : map) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, key);
    out += ':';
    write_json(out, element);
  }
  out += '}';
}

template <class T, class M>
struct WriteField {
  std::string_view key;  // plain ASCII without characters that need escaping
  M T::*member;
};

template <class T, class M>
constexpr WriteField<T, M> field(std::string_view key, M T::*member) {
  return {key, member};
}

template <class T, class... Fields>
struct WriteRecord {
  std::tuple<Fields...> fields;
};

// A record's fields in declaration order.
template <class T, class... Fields>
constexpr WriteRecord<T, Fields...> fields(Fields... each) {
  return WriteRecord<T, Fields...>{std::tuple<Fields...>{each...}};
}

template <class T, class... Fields>
void write_record(std::string& out, const T& value, const WriteRecord<T, Fields...>& table) {
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... each) {
        const auto write_field = [&](const auto& f) {
          if (!first) out += ',';
          first = false;
          out += '"';
          out += f.key;
          out += "\":";
          write_json(out, value.*(f.member));
        };
        (write_field(each), ...);
      },
      table.fields);
  out += '}';
}

}  // namespace velto::model
