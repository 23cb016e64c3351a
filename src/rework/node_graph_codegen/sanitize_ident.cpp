/*
 * Turns node ids into identifier text and hands out one sid per node of a shader. sanitize_ident
 * walks the bytes, writing one "_" for each non-alphanumeric character and skipping a UTF-8
 * sequence's continuation bytes. NodeIdents::of caches each node's sid. On first use it appends
 * numeric suffixes until is_free accepts the sid, then reserves the names that the node's role
 * declares. find only reads.
 */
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
  // ASCII, a stray continuation byte and an invalid lead byte all count as one whole character.
  return 0;
}

}  // namespace

std::string sanitize_ident(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int pending = 0;  // continuation bytes still expected for the current character
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // For "é" (0xC3 0xA9), the lead writes one "_" and sets pending to 1, so 0xA9 is skipped. A
    // continuation byte that arrives with nothing pending gets its own "_".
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

namespace velto::node_graph_codegen {

bool NodeIdents::is_free(const std::string& sid, Role role) const {
  if (node_names_.contains(sid)) return false;
  switch (role) {
    case Role::Plain: return true;
    case Role::TextureInput: return !texture_names_.contains(sid);
    case Role::AudioInput:
      // An audio input reserves both suffixed texture names, so a texture input "a_spectrum" seen
      // earlier blocks the audio sid "a".
      return !texture_names_.contains(sid + "_spectrum") && !texture_names_.contains(sid + "_waveform");
  }
  return true;
}

const std::string& NodeIdents::of(std::string_view node_id, Role role) {
  std::string key(node_id);
  // The role counts only on the first call; later calls return the cached sid whatever role they
  // pass.
  if (const auto found = sids_.find(key); found != sids_.end()) return found->second;
  const std::string base = sanitize_ident(node_id);
  std::string sid = base;
  // For "a-1" and then "a_1", the second node's base "a_1" is taken, so it gets "a_1_2".
  for (unsigned suffix = 2; !is_free(sid, role); ++suffix) sid = base + "_" + std::to_string(suffix);
  node_names_.insert(sid);
  if (role == Role::TextureInput) texture_names_.insert(sid);
  if (role == Role::AudioInput) {
    texture_names_.insert(sid + "_spectrum");
    texture_names_.insert(sid + "_waveform");
  }
  // The returned reference stays valid while the map grows, since rehashing does not move an
  // unordered_map's elements.
  return sids_.emplace(std::move(key), std::move(sid)).first->second;
}

std::string NodeIdents::find(std::string_view node_id) const {
  const auto found = sids_.find(std::string(node_id));
  return found == sids_.end() ? sanitize_ident(node_id) : found->second;
}

}  // namespace velto::node_graph_codegen
