#pragma once
// The state of one read: where the values come from and the one message of its first failure.
//
// Readers of the model are functions `bool read_value(const Json&, T&, Reader&)` (and, for records
// that stand in buffered content, `bool read_buffered(const Buffered&, T&, Reader&)`), found by
// argument-dependent lookup in namespace velto::model. A reader returns true with `out` filled, or
// records exactly one message in the Reader and returns false; the caller then stops and passes
// the failure up unchanged. Readers keep no state; a Reader serves one read on one thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto::model {

using Json = nlohmann::json;

// Where a value is read from. Parsed: the command argument as the bridge parsed it. Buffered: the
// entries that a tagged union or a record with a flattened member set aside, and everything nested
// in them. A few texts and acceptances differ between the two (see Reader::too_long,
// read_word, read_variant_identifier).
enum class Source : std::uint8_t { Parsed, Buffered };

// One object entry set aside unread: a key and a reference to its value in the parsed tree.
struct Entry {
  std::string_view key;
  const Json* value;
};

// Content set aside by a tagged union or a flattened record: the entries of an object in walk
// order (ascending byte order of the keys), or the elements of an array after its tag. Refers into
// the parsed value, which must outlive it; nothing is copied.
struct Buffered {
  std::span<const Entry> entries;
  std::span<const Json> elements;
  bool is_sequence = false;

  static Buffered map(std::span<const Entry> entries) { return Buffered{entries, {}, false}; }
  static Buffered sequence(std::span<const Json> elements) { return Buffered{{}, elements, true}; }
};

class Reader {
 public:
  explicit Reader(Source source = Source::Parsed) : buffered_(source == Source::Buffered) {}

  bool buffered() const { return buffered_; }

  // Failures. Each records its message (the first one only) and returns false.
  // "invalid type: <description of value>, expected <expected>"
  bool invalid_type(const Json& value, std::string_view expected);
  // "invalid type: <found>, expected <expected>" for content that is no single value ("sequence").
  bool invalid_type_found(std::string_view found, std::string_view expected);
  // "invalid value: <description of value>, expected <expected>"
  bool invalid_value(const Json& value, std::string_view expected);
  // "invalid length <length>, expected <expected>"
  bool invalid_length(std::size_t length, std::string_view expected);
  // An array with `length` elements where only `fields` are read: "fewer elements in array" from
  // a parsed value, "<fields> elements in sequence" ("1 element in sequence") from buffered content.
  bool too_long(std::size_t length, std::size_t fields);
  // "missing field `<key>`"
  bool missing_field(std::string_view key);
  // "unknown variant `<word>`, expected <alternatives of words>"; the word is shown as given.
  bool unknown_variant(std::string_view word, std::span<const std::string_view> words);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::string take_error() { return std::move(error_); }

 private:
  friend class BufferedScope;
  bool fail(std::string message);

  std::string error_;
  bool buffered_;
  bool failed_ = false;
};

// While alive, the reader reads buffered content; the previous source comes back afterwards.
class BufferedScope {
 public:
  explicit BufferedScope(Reader& reader) : reader_(reader), was_(reader.buffered_) {
    reader.buffered_ = true;
  }
  ~BufferedScope() { reader_.buffered_ = was_; }
  BufferedScope(const BufferedScope&) = delete;
  BufferedScope& operator=(const BufferedScope&) = delete;

 private:
  Reader& reader_;
  bool was_;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": the alternatives after "unknown variant".
std::string alternatives(std::span<const std::string_view> words);

}  // namespace velto::model
