#pragma once
// The page's files compiled into the program, each Brotli-compressed, keyed by URL path
// ("/index.html"). The table is generated at build time from the built page folder; each program
// links exactly one table, which provides embedded_assets().

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velto {

struct EmbeddedAsset {
  std::string_view path;       // "/index.html", "/assets/index-….js"
  std::string_view mime_type;  // "text/html", …
  const unsigned char* brotli; // compressed bytes
  std::size_t brotli_size;
};

// Provided by the generated table that the program links.
std::span<const EmbeddedAsset> embedded_assets();

struct LoadedAsset {
  std::string mime_type;
  std::string bytes;
};

// The decompressed file for a request path; "/" and "" mean "/index.html". nullopt when the table
// has no such key; an error when its bytes do not decompress. Any thread.
Result<std::optional<LoadedAsset>> load_asset(std::span<const EmbeddedAsset> table, std::string_view path);

}  // namespace velto
