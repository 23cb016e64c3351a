/*
 * Builds the Reader's failure messages. Each helper formats its text and hands it to fail, which
 * keeps only the first message and returns false, so a reader can return the helper's result
 * directly. too_long chooses its wording from the source, and alternatives formats the word list
 * for unknown_variant.
 */
#include "model/read_context.h"

#include <utility>

#include "model/json_describe.h"

namespace velto::model {

bool Reader::fail(std::string message) {
  // Later failures are dropped, so the caller gets the message of the failure that stopped the
  // read and not a secondary one.
  if (!failed_) {
    error_ = std::move(message);
    failed_ = true;
  }
  return false;
}

bool Reader::invalid_type(const Json& value, std::string_view expected) {
  std::string message = "invalid type: ";
  append_description(message, value);
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::invalid_type_found(std::string_view found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::invalid_value(const Json& value, std::string_view expected) {
  std::string message = "invalid value: ";
  append_description(message, value);
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::invalid_length(std::size_t length, std::string_view expected) {
  std::string message = "invalid length ";
  message += std::to_string(length);
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::too_long(std::size_t length, std::size_t fields) {
  // From a parsed value, the number of fields read is not part of the text.
  if (!buffered_) return invalid_length(length, "fewer elements in array");
  std::string expected = std::to_string(fields);
  // From buffered content, length 3 with 2 fields gives "invalid length 3, expected 2 elements in
  // sequence".
  expected += fields == 1 ? " element in sequence" : " elements in sequence";
  return invalid_length(length, expected);
}

bool Reader::missing_field(std::string_view key) {
  std::string message = "missing field `";
  message += key;
  message += '`';
  return fail(std::move(message));
}

bool Reader::unknown_variant(std::string_view word, std::span<const std::string_view> words) {
  std::string message = "unknown variant `";
  message += word;
  message += "`, expected ";
  message += alternatives(words);
  return fail(std::move(message));
}

std::string alternatives(std::span<const std::string_view> words) {
  std::string text;
  const auto quoted = [&](std::string_view word) {
    text += '`';
    text += word;
    text += '`';
  };
  // {"a"} gives "`a`" and three words give "one of `a`, `b`, `c`". An empty span takes the last
  // branch and yields "one of " alone.
  if (words.size() == 1) {
    quoted(words[0]);
  } else if (words.size() == 2) {
    quoted(words[0]);
    text += " or ";
    quoted(words[1]);
  } else {
    text += "one of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) text += ", ";
      quoted(words[i]);
    }
  }
  return text;
}

}  // namespace velto::model
