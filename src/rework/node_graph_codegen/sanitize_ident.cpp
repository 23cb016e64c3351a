#include "rework/node_graph_codegen/sanitize_ident.h"

namespace velto::node_graph_codegen {
namespace {

bool is_ascii_alnum(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9');
}

// How many continuation bytes follow a UTF-8 lead byte.
int continuation_count(unsigned char lead) {
  if ((lead & 0xE0U) == 0xC0U) return 1;
  if ((lead & 0xF0U) == 0xE0U) return 2;
  if ((lead & 0xF8U) == 0xF0U) return 3;
  return 0;
}

}  // namespace

std::string sanitize_ident(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int pending = 0;  // continuation bytes still expected for the current character
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (pending > 0 && (byte & 0xC0U) == 0x80U) {
      --pending;
      continue;
    }
    pending = continuation_count(byte);
    out += is_ascii_alnum(byte) ? c : '_';
  }
  return out;
}

}  // namespace velto::node_graph_codegen
