/*
 * Finds a page file by its request path with a linear scan of the table and inflates its Brotli
 * bytes. Each load decompresses anew, since nothing is cached.
 */
#include "platform/asset_table.h"

#include <brotli/decode.h>

#include <memory>

namespace velto {

namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Streams the whole input through one decoder in 64 KiB output chunks, appending each filled part.
// Input that is corrupt, or that ends before the stream is complete (the decoder wants more
// input), comes back as an error.
Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return fail("cannot create a Brotli decoder");
  std::string out;
  std::size_t avail_in = size;
  const std::uint8_t* next_in = data;
  for (;;) {
    std::uint8_t chunk[1 << 16];
    std::size_t avail_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return fail("embedded asset is not valid Brotli data");
  }
}

}  // namespace

Result<std::optional<LoadedAsset>> load_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  // The first entry with the path wins; no matching entry gives an empty optional, not an error.
  for (const auto& asset : table) {
    if (asset.path != path) continue;
    auto bytes = brotli_decompress(asset.brotli, asset.brotli_size);
    if (!bytes) return std::move(bytes).take_error();
    return std::optional<LoadedAsset>(LoadedAsset{std::string(asset.mime_type), std::move(bytes).value()});
  }
  return std::optional<LoadedAsset>{};
}

}  // namespace velto
