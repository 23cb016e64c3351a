#pragma once
// Helpers shared by the model's tests: parse JSON text the way the bridge does, then read it.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/json_parse.h"
#include "model/read.h"

namespace velto::model::testing {

inline nlohmann::json parse(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? std::move(parsed).value() : nlohmann::json();
}

// Reads `text` as a T; returns the message, or "ok" when the read succeeded.
template <class T>
std::string read_message(std::string_view text, Source source = Source::Parsed) {
  const auto result = read_as<T>(parse(text), source);
  return result.ok() ? std::string("ok") : result.error();
}

template <class T>
T read_ok(std::string_view text, Source source = Source::Parsed) {
  auto result = read_as<T>(parse(text), source);
  EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error());
  return result.ok() ? std::move(result).value() : T{};
}

// A table row: JSON text and the expected message ("ok" for success).
struct Case {
  std::string text;
  std::string expected;
};

}  // namespace velto::model::testing
