#include "model/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "model/float_format.h"

namespace velto::model {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the well-formed UTF-8 sequence at text[i] (lead byte 0x80 or above), or 0 with
// `ill_formed` set to the length of its maximal ill-formed prefix (at least 1): the bytes that
// stand for one U+FFFD.
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t& ill_formed) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;  // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;  // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    ill_formed = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < length && i + k < text.size(); ++k) {
    const unsigned char c = at(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) break;
  }
  if (k == length) return length;
  ill_formed = k;
  return 0;
}

// Whether a byte below 0x80 can be copied into a JSON string as it is.
constexpr bool plain_ascii(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// Copies `text` with ill-formed UTF-8 replaced; when `json` is set, also escapes for a JSON string.
void append_text(std::string& out, std::string_view text, bool json) {
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  const auto flush = [&] { out.append(text, run, i - run); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!json || plain_ascii(c)) {
        ++i;
        continue;
      }
      flush();
      append_escape(out, c);
      run = ++i;
      continue;
    }
    std::size_t ill_formed = 0;
    const std::size_t length = utf8_sequence(text, i, ill_formed);
    if (length > 0) {
      i += length;
      continue;
    }
    flush();
    out += kReplacement;
    i += ill_formed;
    run = i;
  }
  flush();
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, 24> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;  // 24 characters hold every 64-bit integer
  out.append(digits.data(), end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_text(out, text, /*json=*/true);
  out += '"';
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_text(out, text, /*json=*/false);
  return out;
}

void write_json(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_float(out, value);
}

void write_json(std::string& out, std::int64_t value) { append_integer(out, value); }
void write_json(std::string& out, std::uint64_t value) { append_integer(out, value); }
void write_json(std::string& out, std::uint32_t value) { append_integer(out, value); }

void append_json_value(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
    case Type::binary:  // never built by the engine; no JSON form of its own
      out += "null";
      return;
    case Type::boolean:
      write_json(out, value.get<bool>());
      return;
    case Type::number_integer:
      write_json(out, value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      write_json(out, value.get<std::uint64_t>());
      return;
    case Type::number_float:
      write_json(out, value.get<double>());
      return;
    case Type::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, element);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, element] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json_value(out, element);
      }
      out += '}';
      return;
    }
  }
}

std::string write_json_value(const nlohmann::json& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

}  // namespace velto::model
