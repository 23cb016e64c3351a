// The reading framework on small fixture types shaped like the model's harder records: a record
// that flattens an internally tagged union (tags by word or position), an adjacently tagged value,
// fixed-length float arrays and word enumerations, from both sources.

#include <array>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/read.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// read_enum maps the word at index i of kDimWords to the enumerator with value i, so the list
// follows the declaration order.
enum class Dim : std::uint8_t { Two, Three };
constexpr std::array<std::string_view, 2> kDimWords{"two", "three"};
// These read_value overloads let the records below read Dim and Op fields by word.
bool read_value(const Json& value, Dim& out, Reader& reader) { return read_enum(value, out, reader, kDimWords); }

// Three words, so messages for this enum use the "one of" list form.
enum class Op : std::uint8_t { Add, Subtract, Multiply };
constexpr std::array<std::string_view, 3> kOpWords{"add", "subtract", "multiply"};
bool read_value(const Json& value, Op& out, Reader& reader) { return read_enum(value, out, reader, kOpWords); }

// A union of three variants, tag "kind", flattened into Node.
struct Calc {
  // These defaults matter only before reading, because both fields are required.
  Op op = Op::Add;
  Dim dim = Dim::Two;
};
struct Stop {
  double position = 0.0;
  // The length is fixed at four. Other lengths are refused, with different messages for too short
  // and too long, as the ramp rows below show.
  std::array<double, 4> color{};
};
struct Ramp {
  std::vector<Stop> stops;
  // An optional field: when absent it stays empty, but a present value of the wrong type still
  // fails.
  std::optional<double> max;
};
// It has no fields, so the time variant ignores any other keys, like the nonsense op in the first
// table row.
struct Time {};
using Kind = std::variant<Calc, Ramp, Time>;

// A record descriptor. The name appears in messages such as "struct Stop with 2 elements". The
// declared field order fixes both the array form's element order and which missing field is named
// first.
const auto kCalcRecord = record<Calc>("Calc", required("op", &Calc::op), required("dim", &Calc::dim));
const auto kStopRecord =
    record<Stop>("Stop", required("position", &Stop::position), required("color", &Stop::color));
const auto kRampRecord = record<Ramp>("Ramp", required("stops", &Ramp::stops), optional("max", &Ramp::max));
// A record with no fields at all.
const auto kTimeRecord = record<Time>("Time");

// Variant records are read from Buffered content, meaning the node's other keys held once the tag
// is found, rather than from a parsed Json value. This is why they take the empty-object word form
// and use the length message that states a count.
bool read_buffered(const Buffered& content, Calc& out, Reader& reader) {
  return read_record(content, out, reader, kCalcRecord);
}
bool read_buffered(const Buffered& content, Ramp& out, Reader& reader) {
  return read_record(content, out, reader, kRampRecord);
}
bool read_buffered(const Buffered& content, Time& out, Reader& reader) {
  return read_record(content, out, reader, kTimeRecord);
}
// Stop is read from a parsed value, yet inside a ramp the buffered-content messages apply, as the
// three-element stop row shows. The reader's source, not this overload, selects the message text.
bool read_value(const Json& value, Stop& out, Reader& reader) { return read_record(value, out, reader, kStopRecord); }

// Positions follow this list: "kind":1 is ramp, 2 is time, and 3 or more is out of range.
constexpr std::array<std::string_view, 3> kKindWords{"calc", "ramp", "time"};
// Binds the tag key, the name used in messages, the word list and a function that reads the chosen
// alternative. The alternatives of Kind must be in the same order as kKindWords.
const InternallyTagged<Kind> kKindUnion{"kind", "internally tagged enum Kind", kKindWords,
                                        &read_variant_alternative<Kind>};
bool read_buffered(const Buffered& content, Kind& out, Reader& reader) {
  return read_internally_tagged(content, out, reader, kKindUnion);
}

struct Position {
  double x = 0.0;
  double y = 0.0;
  // The defaulted comparison lets the tests compare a whole Position at once.
  bool operator==(const Position&) const = default;
};
const auto kPositionRecord =
    record<Position>("Position", required("x", &Position::x), required("y", &Position::y));
bool read_value(const Json& value, Position& out, Reader& reader) {
  return read_record(value, out, reader, kPositionRecord);
}

struct Node {
  std::string id;
  Position position;
  Kind kind;
};
// id is required, and position falls back to the origin when absent. flatten hands all other keys
// to Kind's reader. The record's own keys are judged before the flattened part, so a bad id or
// position is reported even when the tag is unknown.
const auto kNodeRecord = record<Node>("Node", required("id", &Node::id),
                                      defaulted("position", &Node::position, Position{0.0, 0.0}),
                                      flatten(&Node::kind));
bool read_value(const Json& value, Node& out, Reader& reader) { return read_record(value, out, reader, kNodeRecord); }

// An adjacently tagged value: "type" names the shape, "value" holds it.
struct Param {
  // The index of the tag word: 0 for float, 1 for vec2. For float only the first slot of numbers
  // is filled.
  std::size_t variant = 0;
  std::array<double, 2> numbers{};
};
constexpr std::array<std::string_view, 2> kParamWords{"float", "vec2"};
// Called once the tag is known, with its index and the payload. The index alone decides whether a
// single f64 or a two-element array is expected, so a float tag with an array payload fails with
// "expected f64".
bool read_param_content(std::size_t index, const Json& content, Param& out, Reader& reader) {
  out.variant = index;
  if (index == 0) return read_value(content, out.numbers[0], reader);
  return read_value(content, out.numbers, reader);
}
// Binds the tag key, the payload key, the name used in messages, the words and the payload reader.
const AdjacentlyTagged<Param> kParamUnion{"type", "value", "adjacently tagged enum Param", kParamWords,
                                          &read_param_content};
bool read_value(const Json& value, Param& out, Reader& reader) {
  return read_adjacently_tagged(value, out, reader, kParamUnion);
}

TEST(ReadFramework, FlattenedUnionReadsOwnKeysFirst) {
  // The tag need not come first: id follows the kind's own keys, and dim uses the one-entry map
  // form.
  const auto node = testing::read_ok<Node>(R"({"kind":"calc","op":"subtract","dim":{"three":null},"id":"n"})");
  EXPECT_EQ(node.id, "n");
  EXPECT_EQ(node.position, (Position{0.0, 0.0}));
  ASSERT_TRUE(std::holds_alternative<Calc>(node.kind));
  EXPECT_EQ(std::get<Calc>(node.kind).op, Op::Subtract);
  EXPECT_EQ(std::get<Calc>(node.kind).dim, Dim::Three);

  // The tag is given by position: 1 selects ramp, and the array-form stop reads position, then
  // color.
  const auto by_position = testing::read_ok<Node>(R"({"id":"n","kind":1,"stops":[[0.5,[1,0,0,1]]],"max":2})");
  ASSERT_TRUE(std::holds_alternative<Ramp>(by_position.kind));
  EXPECT_EQ(std::get<Ramp>(by_position.kind).stops.at(0).color[3], 1.0);
  EXPECT_EQ(std::get<Ramp>(by_position.kind).max, 2.0);

  // Keys of other variants are ignored. The outer record's faults in id and position come before
  // the tag is judged. "kind" takes only strings and non-negative integers. Within a variant,
  // present bad values beat missing ones, in sorted key order.
  const Case cases[] = {
      {R"({"id":"n","kind":"time","op":"nonsense"})", "ok"},
      {R"({"id":"n","position":[1,2],"kind":2})", "ok"},
      {R"({"kind":"calc"})", "missing field `id`"},
      {R"({"kind":"bad","id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"n","position":null,"kind":"bad"})", "invalid type: null, expected struct Position"},
      {R"({"id":"n","position":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"id":"n","op":"add"})", "missing field `kind`"},
      {R"({"id":"n","kind":"Calc","op":5})",
       "unknown variant `Calc`, expected one of `calc`, `ramp`, `time`"},
      {R"({"id":"n","kind":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"id":"n","kind":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"id":"n","kind":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"id":"n","kind":{"calc":null}})", "invalid type: map, expected variant identifier"},
      {R"({"id":"n","kind":"calc"})", "missing field `op`"},
      {R"({"id":"n","kind":"calc","op":"add"})", "missing field `dim`"},
      // Variant values in key order: "dim" sorts before "op".
      {R"({"id":"n","kind":"calc","op":"x","dim":"four"})", "unknown variant `four`, expected `two` or `three`"},
      // Buffered content: the one-entry form of a word also takes an empty object; a too-long array
      // names the number of fields read.
      {R"({"id":"n","kind":"calc","op":{"add":{}},"dim":"two"})", "ok"},
      {R"({"id":"n","kind":"calc","op":{"add":[]},"dim":"two"})", "invalid type: sequence, expected unit"},
      {R"({"id":"n","kind":"ramp","stops":[[0.5,[1,0,0,1],9]]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"id":"n","kind":"ramp","stops":[[0.5]]})", "invalid length 1, expected struct Stop with 2 elements"},
      {R"({"id":"n","kind":"ramp","stops":[{"position":true,"color":5}]})",
       "invalid type: integer `5`, expected an array of length 4"},
      {R"({"id":"n","kind":"ramp","stops":[{"position":1,"color":[1,2,3]}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"id":"n","kind":"ramp","stops":[{"position":1,"color":[1,2,3,4,true]}]})",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"id":"n","kind":"ramp","stops":null})", "invalid type: null, expected a sequence"},
      {R"({"id":"n","kind":"ramp","stops":[],"max":true})", "invalid type: boolean `true`, expected f64"},
      {R"(["n"])", "invalid type: sequence, expected struct Node"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Node>(c.text), c.expected) << c.text;
}

TEST(ReadFramework, WordsFromTheParsedValue) {
  // From a parsed value, the one-entry map form takes only null as its unit payload; an empty
  // object is refused here but accepted from buffered content, as checked just below. Words appear
  // in messages raw, so leading spaces and case differences stay visible.
  const Case cases[] = {
      {R"("two")", "ok"},
      {R"({"three":null})", "ok"},
      {R"({"three":{}})", "invalid type: map, expected unit"},
      {R"({"three":1})", "invalid type: integer `1`, expected unit"},
      {R"({"four":1})", "unknown variant `four`, expected `two` or `three`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"two":null,"three":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["two"])", "invalid type: sequence, expected string or map"},
      {R"("Two")", "unknown variant `Two`, expected `two` or `three`"},
      {R"(" two")", "unknown variant ` two`, expected `two` or `three`"},
      {R"("")", "unknown variant ``, expected `two` or `three`"},
      // The word is shown as given, without escapes.
      {R"("a\"b")", "unknown variant `a\"b`, expected `two` or `three`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Dim>(c.text), c.expected) << c.text;
  // This is the same input as the third row, now accepted because the source is Buffered.
  EXPECT_EQ(read_message<Dim>(R"({"three":{}})", Source::Buffered), "ok");
  EXPECT_EQ(read_message<Op>(R"("divide")"), "unknown variant `divide`, expected one of `add`, `subtract`, `multiply`");
}

TEST(ReadFramework, AdjacentlyTaggedValues) {
  // Keys may come in any order and extra keys are skipped; variant 1 is vec2.
  const auto vec = testing::read_ok<Param>(R"({"value":[0.5,0.25],"type":"vec2","label":1})", Source::Buffered);
  EXPECT_EQ(vec.variant, 1u);
  EXPECT_EQ(vec.numbers[1], 0.25);
  // In the object form a missing type is named before a missing value, and a tag fault comes
  // before any payload fault. In the array form the tag is a word or a position below 2, never a
  // map. A wrong length of the whole array names the enum, while one extra element names the
  // count.
  const Case cases[] = {
      {R"({"type":"float","value":1})", "ok"},
      {R"({"type":{"vec2":{}},"value":[1,2]})", "ok"},
      {R"([1,[0.5,0.25]])", "ok"},
      {R"(["vec2",[0.5,0.25]])", "ok"},
      {R"({"type":"vec2"})", "missing field `value`"},
      {R"({"value":1})", "missing field `type`"},
      {R"({})", "missing field `type`"},
      {R"({"type":"Float","value":1})", "unknown variant `Float`, expected `float` or `vec2`"},
      {R"({"type":"texture","value":"x"})", "unknown variant `texture`, expected `float` or `vec2`"},
      {R"({"type":1,"value":[0,0]})", "invalid type: integer `1`, expected string or map"},
      {R"({"type":{},"value":0})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"vec2":1},"value":[0,0]})", "invalid type: integer `1`, expected unit"},
      {R"({"type":"float","value":null})", "invalid type: null, expected f64"},
      {R"({"type":"float","value":[0.5]})", "invalid type: sequence, expected f64"},
      {R"({"type":"vec2","value":[1]})", "invalid length 1, expected an array of length 2"},
      {R"({"type":"vec2","value":[1,2,3]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"vec2","value":{"x":1}})", "invalid type: map, expected an array of length 2"},
      {R"([2,0])", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"([-1,0])", "invalid type: integer `-1`, expected variant identifier"},
      {R"([{"float":null},0])", "invalid type: map, expected variant identifier"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Param"},
      {R"(["float"])", "invalid length 1, expected adjacently tagged enum Param"},
      {R"(["float",1,2])", "invalid length 3, expected 2 elements in sequence"},
      {"0.5", "invalid type: floating point `0.5`, expected adjacently tagged enum Param"},
      {"null", "invalid type: null, expected adjacently tagged enum Param"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Param>(c.text, Source::Buffered), c.expected) << c.text;
}

TEST(ReadFramework, ValueDescriptions) {
  const Case cases[] = {
      {R"("tab\tcr\rlf\nnul\u0000")", R"(invalid type: string "tab\tcr\rlf\nnul\0", expected u32)"},
      {R"("back\\slash \"q\" /")", R"(invalid type: string "back\\slash \"q\" /", expected u32)"},
      {R"("\u0001\u001b\u007f")", R"(invalid type: string "\u{1}\u{1b}\u{7f}", expected u32)"},
      {R"("\u00a0\u00ad\u200b\u2028\ue000")",
       R"(invalid type: string "\u{a0}\u{ad}\u{200b}\u{2028}\u{e000}", expected u32)"},
      {"\"caf\xC3\xA9 \xD0\x96 \xF0\x9F\x8E\xAC \"", "invalid type: string \"caf\xC3\xA9 \xD0\x96 \xF0\x9F\x8E\xAC \", expected u32"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u32"},
      {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u32"},
      {"-1e-7", "invalid type: floating point `-1e-7`, expected u32"},
      {"0.000015", "invalid type: floating point `0.000015`, expected u32"},
      {"false", "invalid type: boolean `false`, expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<std::uint32_t>(c.text), c.expected) << c.text;
  // Bytes that are no UTF-8 (only possible in values built in code) are shown, not trusted.
  Reader reader;
  std::uint32_t out = 0;
  EXPECT_FALSE(read_value(Json(std::string("a\xFF" "b")), out, reader));
  EXPECT_EQ(reader.error(), R"(invalid type: string "a\u{fffd}b", expected u32)");
}

TEST(ReadFramework, IntegerTargets) {
  // The i64 range is -2^63 to 2^63-1. One past the top is still an integer and fails by value. One
  // past the bottom already arrives as a float and fails by type, showing its rounded value.
  const Case i64_cases[] = {
      {"-5", "ok"},
      {"9223372036854775807", "ok"},
      {"-9223372036854775808", "ok"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"12.0", "invalid type: floating point `12.0`, expected i64"},
      {"1e1", "invalid type: floating point `10.0`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {"null", "invalid type: null, expected i64"},
  };
  for (const auto& c : i64_cases) EXPECT_EQ(read_message<std::int64_t>(c.text), c.expected) << c.text;
  // Values built in code hold non-negative integers in the signed kind too.
  EXPECT_EQ(read_as<std::uint32_t>(Json(std::int64_t{7})).value(), 7u);
  EXPECT_FALSE(read_as<std::uint32_t>(Json(std::int64_t{-7})).ok());
  // 2^64−1 has no exact double, so it reads as the nearest one, 2^64 = 18446744073709551616.
  EXPECT_EQ(read_as<double>(Json(std::uint64_t{18446744073709551615u})).value(), 18446744073709551616.0);
}

TEST(ReadFramework, MessageTextsThatDependOnCounts) {
  // too_long takes the array length and the number of fields read. Parsed content ignores the
  // count; buffered content states it, in the singular for one.
  const struct {
    Source source;
    std::size_t fields;
    const char* expected;
  } too_long[] = {
      {Source::Parsed, 2, "invalid length 3, expected fewer elements in array"},
      {Source::Buffered, 2, "invalid length 3, expected 2 elements in sequence"},
      {Source::Buffered, 1, "invalid length 3, expected 1 element in sequence"},
  };
  for (const auto& c : too_long) {
    Reader reader(c.source);
    // It returns false, so a reader can pass its result straight up as the failure.
    EXPECT_FALSE(reader.too_long(3, c.fields));
    EXPECT_EQ(reader.error(), c.expected);
  }
  // alternatives formats a word list for messages: one word bare, two joined by "or", three or
  // more as "one of" a comma list.
  constexpr std::array<std::string_view, 1> one{"only"};
  EXPECT_EQ(alternatives(one), "`only`");
  EXPECT_EQ(alternatives(kDimWords), "`two` or `three`");
  EXPECT_EQ(alternatives(kOpWords), "one of `add`, `subtract`, `multiply`");
  // The first failure's message is the one kept.
  Reader reader;
  EXPECT_FALSE(reader.missing_field("a"));
  EXPECT_FALSE(reader.missing_field("b"));
  EXPECT_EQ(reader.error(), "missing field `a`");
}

TEST(ReadFramework, ListsMapsAndOptionals) {
  using Map = std::unordered_map<std::string, std::vector<std::int64_t>>;
  // A repeated map key keeps its later value, [3], and the map ends with two entries.
  const auto map = testing::read_ok<Map>(R"({"b":[1,2],"a":[],"b":[3]})");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("b"), std::vector<std::int64_t>{3});
  // Keys are visited in sorted order, so the fault in "a" is reported before the one in "b"
  // although "b" comes first in the text.
  const Case cases[] = {
      {R"({"b":[1.5],"a":[true]})", "invalid type: boolean `true`, expected i64"},
      {R"({"a":null})", "invalid type: null, expected a sequence"},
      {R"([])", "invalid type: sequence, expected a map"},
      {R"(null)", "invalid type: null, expected a map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Map>(c.text), c.expected) << c.text;
  // An optional reads null as empty, but a present value must still be of the inner type.
  EXPECT_EQ(read_message<std::optional<std::string>>("null"), "ok");
  EXPECT_EQ(read_message<std::optional<std::string>>("5"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_message<std::vector<std::string>>(R"({})"), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace velto::model
