// The embedded asset table, over the fixture page that this test program links.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/asset_table.h"

namespace velto {
namespace {

// Reads a fixture file's raw bytes from the folder named by VELTO_FIXTURE_PAGE, to compare with
// what the table decompresses. Binary mode keeps the bytes exactly as stored.
std::string source_file(const std::string& name) {
  std::ifstream in(std::string(VELTO_FIXTURE_PAGE) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AssetTable, ServesEveryFileDecompressedWithItsType) {
  struct Case {
    const char* request;
    const char* file;
    const char* mime;
  };
  const Case cases[] = {
      {"/index.html", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/fixture.js", "fixture.js", "text/javascript"},
      {"/fixture.css", "fixture.css", "text/css"},
      {"/missing-script.html", "missing-script.html", "text/html"},
  };
  // The table holds four files; the six requests below reach them, with the empty path and "/"
  // both serving index.html.
  EXPECT_EQ(embedded_assets().size(), 4u);
  for (const auto& c : cases) {
    auto asset = load_asset(embedded_assets(), c.request);
    // load_asset returns an error result on failure and an optional for found or not found, so
    // both layers must hold here.
    ASSERT_TRUE(asset && asset->has_value()) << c.request;
    EXPECT_EQ((*asset)->bytes, source_file(c.file)) << c.request;
    EXPECT_EQ((*asset)->mime_type, c.mime) << c.request;
  }
  // Lookup is by exact path, so a trailing slash, a missing leading slash or a dot segment reaches
  // no file. These give an empty optional, not an error.
  for (const char* missing : {"/nothing.js", "/index.html/", "index.html", "/../index.html"}) {
    auto asset = load_asset(embedded_assets(), missing);
    ASSERT_TRUE(asset) << missing;
    EXPECT_FALSE(asset->has_value()) << missing;
  }
}

TEST(AssetTable, CorruptDataIsAnError) {
  // The table is built by hand around bytes the Brotli decoder rejects, so only decoding can fail.
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00};
  const EmbeddedAsset table[] = {{"/index.html", "text/html", garbage, sizeof garbage}};
  auto asset = load_asset(table, "/index.html");
  ASSERT_FALSE(asset);
  EXPECT_EQ(asset.error(), "embedded asset is not valid Brotli data");
}

}  // namespace
}  // namespace velto
