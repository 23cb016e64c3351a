/*
 * Checks read_media_pool and read_message<MediaPool> on media pools of assets and folders,
 * comparing each bad input's exact error text, plus media_type_word's spelling of each MediaType.
 * The smallest accepted asset has id, name, type and duration, and its other fields stay empty
 * when absent. The pool, its assets and its folders each accept an object or a positional array of
 * fixed length.
 */
#include "model/media_pool.h"

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// A pool whose one asset is `asset` (JSON object text).
std::string pool_with_asset(const std::string& asset) { return R"({"assets":[)" + asset + "]}"; }

// This asset shape reads successfully in the rejection table, and other rows change one key of it.
constexpr const char* kMinimalAsset = R"({"id":"a","name":"A","type":"video","duration":12})";

TEST(MediaPool, ReadsAssetsFoldersAndDefaults) {
  // The type may be a bare word or a single-key map with a null value, as "audio" is here. A
  // folder's parentId may be null, and the folder array form holds four items.
  const auto pool = read_media_pool(parse(
      R"({"assets":[{"id":"a1","name":"Clip","type":"video","duration":12,"fps":29.97,"width":1920,)"
      R"("height":1080,"path":"/m/clip.mp4","hasAudio":true,"parentId":"f1","hash":"abc","thumbnail":"data:x",)"
      R"("locked":true},{"id":"a2","name":"Song","type":{"audio":null},"duration":3.5}],)"
      R"("folders":[{"id":"f1","name":"Folder","parentId":null,"path":"/m"},["f2","Two",null,null]]})"));
  ASSERT_TRUE(pool.ok()) << pool.error();
  ASSERT_EQ(pool->assets.size(), 2u);
  const MediaAsset& a1 = pool->assets[0];
  EXPECT_EQ(a1.type, MediaType::Video);
  EXPECT_EQ(a1.duration, 12.0);
  EXPECT_EQ(a1.fps, 29.97);
  EXPECT_EQ(a1.width, 1920u);
  EXPECT_EQ(a1.has_audio, true);
  EXPECT_EQ(a1.parent_id, "f1");
  EXPECT_EQ(a1.thumbnail, "data:x");
  const MediaAsset& a2 = pool->assets[1];
  EXPECT_EQ(a2.type, MediaType::Audio);
  // None of the second asset's optional keys are present, so each must read as empty.
  EXPECT_FALSE(a2.fps || a2.width || a2.height || a2.path || a2.has_audio || a2.parent_id || a2.hash ||
               a2.thumbnail);
  ASSERT_EQ(pool->folders.size(), 2u);
  EXPECT_EQ(pool->folders[0].path, "/m");
  EXPECT_FALSE(pool->folders[0].parent_id.has_value());
  EXPECT_EQ(pool->folders[1], (MediaFolder{"f2", "Two", std::nullopt, std::nullopt}));

  const auto bare = read_media_pool(parse(R"({"assets":[]})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->assets.empty() && bare->folders.empty());
  // The pool array form may leave out folders, which then stay empty.
  const auto array_form = read_media_pool(parse(R"([[]])"));
  ASSERT_TRUE(array_form.ok()) << array_form.error();
  EXPECT_TRUE(array_form->folders.empty());
}

TEST(MediaPool, Rejections) {
  // width must be a whole number within u32, while null counts as absent. hasAudio must be a JSON
  // boolean, so 1 is rejected, and type words are case-sensitive. The asset array form takes
  // exactly twelve items with nulls included, and the folder array form exactly four.
  const Case cases[] = {
      {"{}", "missing field `assets`"},
      {R"({"folders":[]})", "missing field `assets`"},
      {R"({"assets":[],"folders":null})", "invalid type: null, expected a sequence"},
      {R"({"assets":{}})", "invalid type: map, expected a sequence"},
      {"[]", "invalid length 0, expected struct MediaPool with 2 elements"},
      {"[[],[],[]]", "invalid length 3, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct MediaPool"},
      {pool_with_asset(kMinimalAsset), "ok"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"video"})"), "missing field `duration`"},
      {pool_with_asset(R"({"name":"A"})"), "missing field `id`"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"image","duration":1,"width":null})"), "ok"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"image","duration":1,"width":1920.5})"),
       "invalid type: floating point `1920.5`, expected u32"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"image","duration":1,"width":-1})"),
       "invalid value: integer `-1`, expected u32"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"video","duration":1,"hasAudio":1})"),
       "invalid type: integer `1`, expected a boolean"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"film","duration":1})"),
       "unknown variant `film`, expected one of `video`, `audio`, `image`"},
      {pool_with_asset(R"({"id":"a","name":"A","type":"Video","duration":1})"),
       "unknown variant `Video`, expected one of `video`, `audio`, `image`"},
      {pool_with_asset(R"({"id":"a","name":"A","type":{},"duration":1})"),
       "invalid value: map, expected map with a single key"},
      {pool_with_asset(R"({"id":"a","name":"A","type":3,"duration":1})"),
       "invalid type: integer `3`, expected string or map"},
      {pool_with_asset(R"({"id":"a","name":"A","type":{"audio":{}},"duration":1})"),
       "invalid type: map, expected unit"},
      {pool_with_asset(R"(["a","A","video",1,null,null,null,null,null,null,null])"),
       "invalid length 11, expected struct MediaAsset with 12 elements"},
      {pool_with_asset(R"(["a","A","video",1,null,null,null,null,null,null,null,null])"), "ok"},
      {pool_with_asset(R"(["a","A","video",1,null,null,null,null,null,null,null,null,5])"),
       "invalid length 13, expected fewer elements in array"},
      // The asset's fault is reported, as "assets" sorts before "folders".
      {R"({"folders":[{"id":"f"}],"assets":[{"id":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"assets":[],"folders":[{"id":"f"}]})", "missing field `name`"},
      {R"({"assets":[],"folders":[{"id":"f","name":"F","path":5}]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"assets":[],"folders":[["f","F",null]]})",
       "invalid length 3, expected struct MediaFolder with 4 elements"},
  };
  // read_message reads with Source::Parsed unless told otherwise.
  for (const auto& c : cases) EXPECT_EQ(read_message<MediaPool>(c.text), c.expected) << c.text;
}

TEST(MediaPool, MediaTypeWords) {
  // These words match the spellings that read_media_pool accepts for the type field.
  EXPECT_EQ(media_type_word(MediaType::Video), "video");
  EXPECT_EQ(media_type_word(MediaType::Audio), "audio");
  EXPECT_EQ(media_type_word(MediaType::Image), "image");
}

}  // namespace
}  // namespace velto::model
