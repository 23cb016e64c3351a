/*
 * Checks parse_json in four areas. Numbers keep an unsigned, signed or floating-point kind. A
 * repeated key keeps its later value, and object keys come back sorted. Nested values round-trip
 * through dump. Malformed text yields the library's "parse error" message, and nesting past
 * kMaxJsonDepth fails with a fixed message rather than exhausting the stack.
 */
#include "model/json_parse.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace velto::model {
namespace {

// Unsigned values up to the uint64 maximum and negative values down to INT64_MIN stay integers.
// One past either end, a fraction point, an exponent or a negative zero makes a float.
TEST(ParseJson, KeepsThreeNumberKinds) {
  const auto value = parse_json(
      R"({"u":1920,"f":1920.0,"e":1e3,"n":-1,"z":0,"mz":-0,"mzf":-0.0,"big":18446744073709551615,)"
      R"("huge":100000000000000000000,"low":-9223372036854775808,"lower":-9223372036854775809})");
  ASSERT_TRUE(value.ok()) << value.error();
  const auto& v = *value;
  EXPECT_TRUE(v["u"].is_number_unsigned());
  EXPECT_TRUE(v["f"].is_number_float());
  EXPECT_TRUE(v["e"].is_number_float());
  EXPECT_TRUE(v["n"].is_number_integer() && !v["n"].is_number_unsigned());
  EXPECT_TRUE(v["z"].is_number_unsigned());
  ASSERT_TRUE(v["mz"].is_number_float());
  // "-0" has no fraction point, yet it reads as a float, so its sign bit survives.
  EXPECT_TRUE(std::signbit(v["mz"].get<double>()));
  EXPECT_TRUE(std::signbit(v["mzf"].get<double>()));
  EXPECT_EQ(v["big"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE(v["huge"].is_number_float());
  EXPECT_EQ(v["low"].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(v["lower"].is_number_float());
}

TEST(ParseJson, LaterKeyWinsAndKeysAreSorted) {
  const auto value = parse_json(R"({"b":1,"a":2,"B":3,"b":4,"\u00e9":5,"z":6})");
  ASSERT_TRUE(value.ok()) << value.error();
  std::string order;
  for (const auto& [key, element] : value->items()) order += key + ",";
  EXPECT_EQ(order, "B,a,b,z,\xC3\xA9,");
  EXPECT_EQ((*value)["b"].get<int>(), 4);
}

TEST(ParseJson, NestedValuesInArraysAndObjects) {
  const auto value = parse_json(R"([[1,[2,{"k":[-0,{"x":null}]}]],true,"s"])");
  ASSERT_TRUE(value.ok()) << value.error();
  // The integer-looking -0 is written back as -0.0, matching the float kind it was given.
  EXPECT_EQ(value->dump(), R"([[1,[2,{"k":[-0.0,{"x":null}]}]],true,"s"])");
}

TEST(ParseJson, SyntaxErrorsGiveTheLibraryMessage) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "1 2", "\"\\x\""}) {
    const auto value = parse_json(text);
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_NE(value.error().find("parse error"), std::string::npos) << value.error();
  }
}

TEST(ParseJson, NestingIsCappedWithoutCrashing) {
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // Exactly kMaxJsonDepth levels pass, while one level more fails with a message that names 128.
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth, '[', ']')).ok());
  for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{100000}}) {
    const auto value = parse_json(nested(depth, '[', ']'));
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "JSON nesting deeper than 128 levels");
  }
  std::string objects;
  // Two hundred nested objects check that the cap counts object levels, not just arrays.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  objects += "1" + std::string(200, '}');
  const auto value = parse_json(objects);
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), "JSON nesting deeper than 128 levels");
  // Unterminated deep input fails on depth as well, never on the stack.
  EXPECT_FALSE(parse_json(std::string(1000000, '[')).ok());
}

}  // namespace
}  // namespace velto::model
