#pragma once
// Identifiers built from node ids.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace velto::node_graph_codegen {

// `text` with every character other than an ASCII letter or digit replaced by one "_": a UTF-8
// sequence of several bytes counts as one character. Distinct ids may map to the same text
// ("a-1" and "a_1"); NodeIdents below keeps the names of one shader apart. Pure.
std::string sanitize_ident(std::string_view text);

// The identifier part ("sid") of each node of one shader, from which its names are made:
// "n_{sid}_{socket}", "param_{sid}", "audio_{sid}", and for texture inputs "t_{sid}" and "s_{sid}",
// for audio inputs "t_{sid}_spectrum", "s_{sid}_spectrum", "t_{sid}_waveform", "s_{sid}_waveform".
//
// A node's sid is its sanitised id, handed out the first time the node needs a name. When that
// would make a name that an earlier node already declares (ids that sanitise alike, or a texture
// input "a_spectrum" beside an audio input "a"), the sid gets the first free suffix "_2", "_3", ...
// So graphs without such collisions keep their plain sanitised ids, and the text stays a pure
// function of the graph (sids are handed out in processing order).
class NodeIdents {
 public:
  // What a node declares besides its let and uniform names.
  enum class Role { Plain, TextureInput, AudioInput };

  // The node's sid, handed out on the first call. A texture or audio input must ask with its
  // role before anything else asks for its sid.
  const std::string& of(std::string_view node_id, Role role = Role::Plain);
  // The sid already handed out to `node_id`, or its sanitised id when it has none.
  std::string find(std::string_view node_id) const;

 private:
  bool is_free(const std::string& sid, Role role) const;

  std::unordered_map<std::string, std::string> sids_;        // node id -> sid
  std::unordered_set<std::string> node_names_;               // sids in use ("n_", "param_", "audio_")
  std::unordered_set<std::string> texture_names_;            // what follows "t_" and "s_"
};

}  // namespace velto::node_graph_codegen
