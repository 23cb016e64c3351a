#pragma once
// What a command handler answers: a success body (JSON text) or a rejection value.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velto {

struct CommandOutcome {
  bool ok = true;
  std::string body = "null";    // JSON text, when ok
  nlohmann::json rejection;     // a JSON string with the error text, or recompile's array

  static CommandOutcome null() { return {}; }
  static CommandOutcome json_text(std::string text) { return {true, std::move(text), {}}; }
  static CommandOutcome boolean(bool value) { return {true, value ? "true" : "false", {}}; }
  static CommandOutcome reject(std::string text) { return {false, {}, nlohmann::json(std::move(text))}; }
  static CommandOutcome reject_value(nlohmann::json value) { return {false, {}, std::move(value)}; }
};

}  // namespace velto
