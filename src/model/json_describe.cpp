/*
 * Renders parsed values and raw strings for reader messages. append_description names a value's
 * kind and, for scalars, adds its text. Strings go to append_quoted, which walks the bytes one
 * code point at a time through next_code_point and escapes control, unprintable and malformed
 * input. Floats go through append_float, so numbers read as they do in the writers.
 */
#include "model/json_describe.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "model/float_format.h"
#include "model/unprintable_ranges.h"

namespace velto::model {
namespace {

// Decodes one UTF-8 sequence at `text[i]`, advancing `i`. Malformed input gives U+FFFD and
// advances one byte, so any byte string can be described.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut short by the end of the text yields U+FFFD and advances only one byte. The
  // remaining bytes are then decoded on their own, so a trailing "\xE2\x82" gives two
  // replacements, one per byte.
  if (i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // kMinimum is indexed by sequence length and rejects overlong encodings. For example, C0 80
  // decodes to 0, which is below the two-byte minimum 0x80, so it yields U+FFFD. Surrogates and
  // values past U+10FFFF are refused as well.
  static constexpr std::array<char32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

void append_hex_escape(std::string& out, char32_t cp) {
  std::array<char, 8> digits{};
  const auto [end, ec] =
      std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint32_t>(cp), 16);
  (void)ec;
  out += "\\u{";
  out.append(digits.data(), end);
  out += '}';
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, 24> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;
  out.append(digits.data(), end);
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    switch (cp) {
      // Inside the switch, continue moves on to the next loop pass, so these named escapes skip
      // the unprintable check below. NUL is therefore always shown as \0 and never as a hex
      // escape.
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (is_unprintable(cp)) {
      append_hex_escape(out, cp);
    } else if (cp == 0xFFFD && i - start == 1) {
      append_hex_escape(out, cp);  // a malformed byte, not a real U+FFFD
    } else {
      // The original bytes of the code point are copied rather than re-encoded, so valid non-ASCII
      // text passes through unchanged.
      out.append(text, start, i - start);
    }
  }
  out += '"';
}

void append_description(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += value.get<bool>() ? "boolean `true`" : "boolean `false`";
      return;
    case Type::number_integer:
      out += "integer `";
      // Signed and unsigned integers are read through their own 64-bit types, so an unsigned value
      // above the int64 range still prints in full.
      append_integer(out, value.get<std::int64_t>());
      out += '`';
      return;
    case Type::number_unsigned:
      out += "integer `";
      append_integer(out, value.get<std::uint64_t>());
      out += '`';
      return;
    case Type::number_float:
      out += "floating point `";
      append_float(out, value.get<double>());
      out += '`';
      return;
    case Type::string:
      out += "string ";
      append_quoted(out, value.get_ref<const std::string&>());
      return;
    case Type::array:
      out += "sequence";
      return;
    case Type::object:
      out += "map";
      return;
    case Type::binary:
      out += "byte array";
      return;
  }
}

}  // namespace velto::model
