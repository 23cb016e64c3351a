#pragma once
// The largest request the engine takes from outside, in bytes of JSON text: one velto-headless
// input line (its newline not counted) or one message of the window's bridge. Parsing costs about
// twenty times the text in memory, so a larger request is refused before it is parsed. The largest
// real push (a whole project's timelines) stays far below it.

#include <cstddef>
#include <string>

namespace velto {

inline constexpr std::size_t kMaxRequestBytes = std::size_t{32} << 20;  // 32 MiB

// The rejection of a request of more than kMaxRequestBytes: "request larger than 33554432 bytes".
inline std::string request_too_large_text() {
  return "request larger than " + std::to_string(kMaxRequestBytes) + " bytes";
}

}  // namespace velto
