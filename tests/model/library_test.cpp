/*
 * Checks read_library and read_message<Library> on clip libraries. A library holds clips and
 * optional folders, and the library and each entry may be an object or a positional array. Each
 * case compares the exact error text that a bad input yields.
 */
#include "model/library.h"

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// Wraps one clip's JSON text as the sole entry of the library's clips array.
std::string library_with_clip(const std::string& clip) { return R"({"clips":[)" + clip + "]}"; }

TEST(Library, ReadsClipsAndFolders) {
  // The clip array form lists id, assetId, name, description, inSeconds, outSeconds, thumbnail and
  // parentId, and a folder array takes three items. Nullable fields accept null or an absent key
  // alike.
  const auto library = read_library(parse(
      R"({"clips":[{"id":"c","assetId":"a","name":"Cut","description":null,"inSeconds":2,)"
      R"("outSeconds":1.5,"thumbnail":"t","parentId":"f"},["c2","a","Two","d",0,1,null,null]],)"
      R"("folders":[{"id":"f","name":"F"},["g","G",null]]})"));
  ASSERT_TRUE(library.ok()) << library.error();
  ASSERT_EQ(library->clips.size(), 2u);
  EXPECT_EQ(library->clips[0],
            (LibraryClip{"c", "a", "Cut", std::nullopt, 2.0, 1.5, "t", "f"}));
  EXPECT_EQ(library->clips[1], (LibraryClip{"c2", "a", "Two", "d", 0.0, 1.0, std::nullopt, std::nullopt}));
  ASSERT_EQ(library->folders.size(), 2u);
  EXPECT_EQ(library->folders[1], (LibraryFolder{"g", "G", std::nullopt}));

  // The library array form takes the clips and then optional folders, so [[]] passes and [] and
  // three items fail. An absent folders key is fine, but folders set to null is not.
  const Case forms[] = {
      {R"({"clips":[]})", "ok"},
      {R"({"clips":[],"folders":[]})", "ok"},
      {"[[]]", "ok"},
      {"[]", "invalid length 0, expected struct Library with 2 elements"},
      {"[[],[],[]]", "invalid length 3, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct Library"},
      {"{}", "missing field `clips`"},
      {R"({"folders":[]})", "missing field `clips`"},
      {R"({"clips":null})", "invalid type: null, expected a sequence"},
      {R"({"clips":[],"folders":null})", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : forms) EXPECT_EQ(read_message<Library>(c.text), c.expected) << c.text;
}

TEST(Library, ClipAndFolderRejections) {
  // The cases check types, presence and array length. inSeconds 9 after outSeconds 3 passes. Array
  // clips need all eight items even when the last two are null, and keys are case-sensitive, so
  // "AssetId" leaves assetId missing.
  const Case cases[] = {
      {library_with_clip(R"({"id":"c","assetId":"a","name":"n","inSeconds":9,"outSeconds":3})"), "ok"},
      {library_with_clip(R"({"id":"c","assetId":"a","name":"n","inSeconds":"2","outSeconds":3})"),
       R"(invalid type: string "2", expected f64)"},
      {library_with_clip(R"({"id":"c","assetId":"a","name":"n","description":5,"inSeconds":1,"outSeconds":3})"),
       "invalid type: integer `5`, expected a string"},
      {library_with_clip(R"({"id":"c","name":"n","inSeconds":1})"), "missing field `assetId`"},
      {library_with_clip(R"({"id":"c","assetId":"a","name":"n","inSeconds":1})"), "missing field `outSeconds`"},
      {library_with_clip(R"({"id":5,"name":"n"})"), "invalid type: integer `5`, expected a string"},
      {library_with_clip(R"({"thumbnail":1,"description":true})"), "invalid type: boolean `true`, expected a string"},
      {library_with_clip(R"({"id":"c","AssetId":"a","name":"n","inSeconds":1,"outSeconds":3})"),
       "missing field `assetId`"},
      {library_with_clip(R"(["c","a","n",null,0,1])"), "invalid length 6, expected struct LibraryClip with 8 elements"},
      {library_with_clip(R"(["c","a","n",null,0])"), "invalid length 5, expected struct LibraryClip with 8 elements"},
      {library_with_clip(R"(["c","a","n",null,0,1,null,null,null])"),
       "invalid length 9, expected fewer elements in array"},
      {library_with_clip("5"), "invalid type: integer `5`, expected struct LibraryClip"},
      {R"({"clips":[],"folders":[["f","F"]]})", "invalid length 2, expected struct LibraryFolder with 3 elements"},
      {R"({"clips":[],"folders":[{"id":"f"}]})", "missing field `name`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Library>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
