/*
 * Parses velto-headless's arguments into Options and stops at the first bad one with an error
 * text. Options not given keep their defaults, and an option given twice takes its last value.
 */
#include "main/headless/options.h"

#include <charconv>
#include <string_view>

namespace velto::headless {

namespace {

Result<std::uint32_t> parse_ms(std::string_view text) {
  std::uint32_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars rejects a sign, a value past the uint32 range, and trailing text such as "250ms"
  // (ptr then stops short of end). An empty text is checked on its own.
  if (text.empty() || ec != std::errc() || ptr != end) {
    return fail("--linger expects a whole number of milliseconds, got \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // The split is at the first '=': "--frames=a=b" gives the name --frames and the folder a=b.
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Without an inline value, the next argument is consumed whatever it is, so "--frames
    // --linger" takes --linger as the folder. An option that is the last argument fails instead.
    auto take_value = [&]() -> Result<std::string_view> {
      if (value) return *value;
      if (i + 1 >= args.size()) return fail(std::string(name) + " expects a value");
      return std::string_view(args[++i]);
    };
    if (name == "--backend") {
      auto v = take_value();
      if (!v) return std::move(v).take_error();
      if (*v == "none") {
        options.backend = Backend::none;
      } else if (*v == "real") {
        options.backend = Backend::real;
      } else {
        return fail("--backend expects none or real, got \"" + std::string(*v) + "\"");
      }
    } else if (name == "--audio") {
      auto v = take_value();
      if (!v) return std::move(v).take_error();
      if (*v == "none") {
        options.audio_device = false;
      } else if (*v == "device") {
        options.audio_device = true;
      } else {
        return fail("--audio expects none or device, got \"" + std::string(*v) + "\"");
      }
    } else if (name == "--frames") {
      auto v = take_value();
      if (!v) return std::move(v).take_error();
      if (v->empty()) return fail("--frames expects a folder");
      options.frames_dir = std::string(*v);
    } else if (name == "--linger") {
      auto v = take_value();
      if (!v) return std::move(v).take_error();
      auto ms = parse_ms(*v);
      if (!ms) return std::move(ms).take_error();
      options.linger_ms = *ms;
    } else {
      // The error quotes the whole argument, value included, for example unknown option "--foo=1".
      return fail("unknown option \"" + std::string(arg) + "\"");
    }
  }
  return options;
}

}  // namespace velto::headless
