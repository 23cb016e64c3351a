#pragma once
// Identifiers built from node ids.

#include <string>
#include <string_view>

namespace velto::node_graph_codegen {

// `text` with every character other than an ASCII letter or digit replaced by one "_": a UTF-8
// sequence of several bytes counts as one character. Distinct ids may map to the same text
// ("a-1" and "a_1"); the shader then declares a name twice and fails at creation. Pure.
std::string sanitize_ident(std::string_view text);

}  // namespace velto::node_graph_codegen
