/*
 * Checks the JSON writer in three parts. append_json_string escapes text and replaces ill-formed
 * UTF-8. write_json writes floats, integers, optionals and vectors. write_json_value writes whole
 * value trees. Floats use the same plain-or-exponent text as format_float, except that NaN and the
 * infinities become null. string_text and text_of wrap the append-style calls so that each case
 * compares one returned string.
 */
#include "model/json_writer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/json_parse.h"

namespace velto::model {
namespace {

std::string string_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

template <class T>
std::string text_of(const T& value) {
  std::string out;
  write_json(out, value);
  return out;
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(JsonWriter, EscapesStrings) {
  const TextCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      // Written as they are: "/", U+007F and every non-ASCII character.
      {"a/b\x7f", "\"a/b\x7f\""},
      {"Видео.mp4", "\"Видео.mp4\""},
      {"\xF0\x9F\x8E\xAC \xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD", "\"\xF0\x9F\x8E\xAC \xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(string_text(c.input), c.expected) << c.input;
}

TEST(JsonWriter, ReplacesInvalidUtf8) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Each maximal ill-formed prefix becomes one U+FFFD. "\xE2\x82" could still begin a valid
  // sequence, so it collapses to a single replacement. An overlong lead, a surrogate or a value
  // past U+10FFFF fails at its first byte, and each following continuation byte is then replaced
  // on its own, giving two, three or four replacements.
  const TextCase cases[] = {
      {"a\xFF" "b", "a" + r + "b"},
      {"\x80", r},
      {"\xC3", r},                          // truncated at the end
      {"\xE2\x82", r},                      // one maximal ill-formed prefix, one replacement
      {"\xE2\x82X", r + "X"},
      {"\xF0\x9F\x8E", r},
      {"\xC0\xAF", r + r},                  // overlong: no valid prefix
      {"\xE0\x80\x80", r + r + r},
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF5\xBF", r + r},
      {"ok\xC3\xA9\xC3", "ok\xC3\xA9" + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << ::testing::PrintToString(c.input);
    EXPECT_EQ(string_text(c.input), "\"" + c.expected + "\"") << ::testing::PrintToString(c.input);
  }
  // The byte that ends an ill-formed prefix is still escaped; to_valid_utf8 escapes nothing.
  EXPECT_EQ(string_text("\xF0\x9F\x8E\"\n"), "\"" + r + "\\\"\\n\"");
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x8E\"\n"), r + "\"\n");
}

TEST(JsonWriter, Numbers) {
  const struct {
    double value;
    std::string expected;
  } floats[] = {
      {2.0, "2.0"},
      {1e15, "1000000000000000.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.8, "0.8"},
      {1234.5, "1234.5"},
      {1e-5, "0.00001"},
      {1e16, "1e+16"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.5e20, "1.5e+20"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : floats) EXPECT_EQ(text_of(c.value), c.expected) << c.value;

  EXPECT_EQ(text_of(std::int64_t{-1}), "-1");
  EXPECT_EQ(text_of(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(text_of(std::uint64_t{0}), "0");
  EXPECT_EQ(text_of(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(text_of(std::numeric_limits<std::uint32_t>::max()), "4294967295");
  // An empty optional and an optional holding NaN both come out as null.
  EXPECT_EQ(text_of(std::optional<double>{}), "null");
  EXPECT_EQ(text_of(std::optional<double>{std::nan("")}), "null");
  EXPECT_EQ(text_of(std::optional<std::uint32_t>{0u}), "0");
  EXPECT_EQ(text_of(std::vector<bool>{}), "[]");
  EXPECT_EQ(text_of(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
}

// The value tree is built with keys in the order z, a, nan, m, u. The expected text lists them
// sorted, and 2.0 and 1e16 inside the array get the same text as standalone doubles.
TEST(JsonWriter, WritesValueTreesByTheSameRules) {
  nlohmann::json value = nlohmann::json::object();
  value["z"] = nlohmann::json::array({1, -2, 2.0, 1e16, nullptr, true});
  value["a"] = std::string("x\"\x1b/");
  value["nan"] = std::numeric_limits<double>::quiet_NaN();
  value["m"] = nlohmann::json::object();
  value["u"] = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(write_json_value(value),
            R"({"a":"x\"\u001b/","m":{},"nan":null,"u":18446744073709551615,"z":[1,-2,2.0,1e+16,null,true]})");
  // A parsed value keeps its number kinds.
  const auto parsed = parse_json(R"([-0, 0, 1.0, 1e-7])");
  ASSERT_TRUE(parsed.ok());
  // The parsed -0 is a float and is written as -0.0, while the parsed 0 stays an integer and is
  // written as 0.
  EXPECT_EQ(write_json_value(*parsed), "[-0.0,0,1.0,1e-7]");
}

}  // namespace
}  // namespace velto::model
