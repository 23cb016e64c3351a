#pragma once
// The key under which a compiled graph pipeline is cached.

#include <string>
#include <string_view>

namespace velto::node_graph_codegen {

// The SHA-256 digest of `wgsl` as 64 lowercase hexadecimal digits. Pure; any thread.
std::string shader_digest(std::string_view wgsl);

}  // namespace velto::node_graph_codegen
