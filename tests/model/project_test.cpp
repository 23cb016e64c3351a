/*
 * Tests reading a Project record through read_project and read_message, from either a keyed object
 * or a nine-element array in field order. One complete object, kProject, is the baseline.
 * project_with derives variants by replacing or deleting a single key, so each case isolates one
 * field. The cases pin the numeric rules for unsigned 32-bit fields versus f64 fields, how extra
 * and repeated keys are handled, and which fault is reported when several occur.
 */
#include "model/project.h"

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// Every value is valid, so a case built from this text fails only through the key it changes.
constexpr std::string_view kProject =
    R"({"id":"p1","name":"Demo","fps":24,"width":1920,"height":1080,"bitdepth":24,)"
    R"("samplerate":44.1,"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-02T00:00:00Z"})";

// kProject with `key` replaced by `value` (JSON text), or removed when value is empty.
std::string project_with(const std::string& key, const std::string& value) {
  // Editing the parsed value and then dumping it yields valid JSON text whatever the replacement
  // is.
  auto json = parse(kProject);
  // An empty value means removal, so project_with("bitdepth", "") gives a project without that
  // key.
  if (value.empty()) {
    json.erase(key);
  } else {
    json[key] = parse(value);
  }
  return json.dump();
}

TEST(Project, ReadsObjectAndArrayFormsAlike) {
  const auto object = read_project(parse(kProject));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->id, "p1");
  EXPECT_EQ(object->name, "Demo");
  EXPECT_EQ(object->fps, 24.0);
  EXPECT_EQ(object->width, 1920u);
  EXPECT_EQ(object->height, 1080u);
  EXPECT_EQ(object->bitdepth, 24u);
  EXPECT_EQ(object->samplerate, 44.1);
  EXPECT_EQ(object->created_at, "2024-01-01T00:00:00Z");
  EXPECT_EQ(object->updated_at, "2024-01-02T00:00:00Z");

  // The array form takes the same nine values in declaration order, id first and updatedAt last,
  // and must equal the object read.
  const auto array = read_project(parse(
      R"(["p1","Demo",24,1920,1080,24,44.1,"2024-01-01T00:00:00Z","2024-01-02T00:00:00Z"])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(*array, *object);
}

TEST(Project, ExtraKeysAndRepeatedKeys) {
  // Unlisted keys are skipped whatever they hold; a repeated key keeps its later value.
  const auto project = read_project(parse(
      R"({"id":"p1","name":"a","name":"b","fps":30,"width":1,"height":2,"bitdepth":3,)"
      R"("samplerate":4,"createdAt":"","updatedAt":"","locked":{"x":[null]},"Width":"no"})"));
  ASSERT_TRUE(project.ok()) << project.error();
  // name appears twice; the later value, "b", is the one kept.
  EXPECT_EQ(project->name, "b");
  EXPECT_EQ(project->width, 1u);
}

TEST(Project, FieldValues) {
  // Integer fields take only integral JSON numbers from 0 to 4294967295. 1920.0, 1e3 and -0 are
  // floats and fail by type; -1 and 4294967296 fail by value. 1e20 is already beyond the integer
  // range and arrives as a float. f64 fields take any number, 1e3 included, but no string,
  // boolean, array or map.
  const Case cases[] = {
      {project_with("width", "1920"), "ok"},
      {project_with("width", "1920.0"), "invalid type: floating point `1920.0`, expected u32"},
      {project_with("width", "1.5"), "invalid type: floating point `1.5`, expected u32"},
      {project_with("width", "1e3"), "invalid type: floating point `1000.0`, expected u32"},
      {project_with("width", "-1"), "invalid value: integer `-1`, expected u32"},
      {project_with("width", "-0"), "invalid type: floating point `-0.0`, expected u32"},
      {project_with("height", "4294967295"), "ok"},
      {project_with("height", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {project_with("height", "100000000000000000000"),
       "invalid type: floating point `1e+20`, expected u32"},
      {project_with("width", R"("abc")"), R"(invalid type: string "abc", expected u32)"},
      {project_with("width", R"("a\"b")"), R"(invalid type: string "a\"b", expected u32)"},
      {project_with("fps", "29.97"), "ok"},
      {project_with("fps", "1e3"), "ok"},
      {project_with("fps", R"("30")"), R"(invalid type: string "30", expected f64)"},
      {project_with("fps", "true"), "invalid type: boolean `true`, expected f64"},
      {project_with("fps", "[]"), "invalid type: sequence, expected f64"},
      {project_with("fps", "{}"), "invalid type: map, expected f64"},
      {project_with("name", "null"), "invalid type: null, expected a string"},
      {project_with("name", R"("")"), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Project>(c.text), c.expected) << c.text;
}

TEST(Project, FaultOrder) {
  // {} names id, the first declared field. The Width row fails on fps rather than width because
  // "Width" is a different key, and fps is declared before width.
  const Case cases[] = {
      {"{}", "missing field `id`"},
      {project_with("bitdepth", ""), "missing field `bitdepth`"},
      // A faulty value is reported before a missing key, the faulty key that sorts first wins.
      {R"({"fps":true})", "invalid type: boolean `true`, expected f64"},
      {R"({"width":"w","fps":"f","id":"p"})", R"(invalid type: string "f", expected f64)"},
      {project_with("samplerate", ""), "missing field `samplerate`"},
      {R"({"id":"p","name":"n","Width":1})", "missing field `fps`"},
      // Missing keys in declaration order, not key order.
      {R"({"id":"p","name":"n","fps":1,"bitdepth":1,"samplerate":1,"createdAt":"","updatedAt":""})",
       "missing field `width`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Project>(c.text), c.expected) << c.text;
}

TEST(Project, FormsAndWrongKinds) {
  // Exactly nine elements are needed. Eight names the struct's arity, and ten says fewer elements
  // were expected. Elements are read in order, so a short array whose fourth element is bad fails
  // on that element first.
  const Case cases[] = {
      {R"(["p","n",1,1,1,1,1,"",""])", "ok"},
      {R"(["p","n",1,1,1,1,1,""])", "invalid length 8, expected struct Project with 9 elements"},
      {"[]", "invalid length 0, expected struct Project with 9 elements"},
      {R"(["p","n",1,1,1,1,1,"","",0])", "invalid length 10, expected fewer elements in array"},
      // An element fault comes before the length.
      {R"(["p","n",1,1.5])", "invalid type: floating point `1.5`, expected u32"},
      {"null", "invalid type: null, expected struct Project"},
      {"5", "invalid type: integer `5`, expected struct Project"},
      {R"("p")", R"(invalid type: string "p", expected struct Project)"},
      {"false", "invalid type: boolean `false`, expected struct Project"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Project>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
