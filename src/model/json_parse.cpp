#include "model/json_parse.h"

#include <string>
#include <utility>
#include <vector>

namespace velto::model {
namespace {

using Json = nlohmann::json;

// Builds the value tree from the library's parse events. Differs from the library's own builder in
// two ways: a negative integer zero (only ever written "-0") becomes the float -0.0, and too deep a
// nesting stops the parse instead of building a tree that a recursive walk could not handle.
class TreeBuilder {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) {
    // The lexer gives a negative-signed integer here and "0" as unsigned, so a zero means "-0".
    if (value == 0) return put(Json(-0.0));
    return put(Json(value));
  }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string& /*text*/) { return put(Json(value)); }
  bool string(std::string& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
  bool key(std::string& key) {
    pending_ = &(*stack_.back())[key];  // a repeated key overwrites: the later value wins
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool open(Json::value_t type) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "JSON nesting deeper than 128 levels";
      return false;
    }
    Json* node = place(Json(type));
    stack_.push_back(node);
    return true;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& array = parent.get_ref<Json::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    *pending_ = std::move(value);
    return pending_;
  }

  Json& root_;
  std::vector<Json*> stack_;
  Json* pending_ = nullptr;
  std::string error_;
};

}  // namespace

velto::Result<nlohmann::json> parse_json(std::string_view text) {
  Json root;
  TreeBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
  } catch (const std::exception& error) {
    return velto::fail(error.what());
  }
  if (!ok) {
    return velto::fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return root;
}

}  // namespace velto::model
