/*
 * Tests the command argument readers and the signature table. Each reader takes a CommandPayload
 * that points at parsed JSON, or is null for a bytes payload, and returns typed arguments or a
 * text shaped "invalid args `key` for command `name`: reason". reject and reject_bytes turn a
 * result into "ok" or that text, so every case is a string comparison. The cases fix integer and
 * float strictness, which argument is reported first in read order, that unknown keys are ignored,
 * and how set_preview_rect narrows doubles through narrow_to_float.
 */
#include "model/command_args.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::parse;

// Runs a reader on JSON payload text; returns "ok" or the rejection text.
template <class Reader>
std::string reject(Reader reader, std::string_view text) {
  // payload_json must outlive the reader call, since CommandPayload only holds its address.
  const auto payload_json = parse(text);
  const auto result = reader(CommandPayload{&payload_json});
  return result.ok() ? std::string("ok") : result.error();
}

template <class Reader>
std::string reject_bytes(Reader reader) {
  // A null pointer is what readers treat as a bytes payload.
  const auto result = reader(CommandPayload{nullptr});
  return result.ok() ? std::string("ok") : result.error();
}

TEST(CommandArgs, TableHoldsEveryCommandOnce) {
  std::set<std::string_view> names;
  for (const auto& signature : kCommandSignatures) {
    // insert returns false in second for a name already seen, so a duplicate command fails here.
    EXPECT_TRUE(names.insert(signature.command).second) << signature.command;
    // Lookup must return the address of the table entry itself, not an equal copy.
    EXPECT_EQ(find_command_signature(signature.command), &signature);
  }
  // 24 distinct names in all.
  EXPECT_EQ(names.size(), 24u);
  EXPECT_EQ(find_command_signature("no_such_command"), nullptr);
  EXPECT_EQ(command_signature("preview_play").keys().size(), 3u);
  EXPECT_EQ(command_signature("start_playback").keys().size(), 0u);
}

TEST(CommandArgs, PrimitiveArguments) {
  const struct {
    // A plain function pointer; the captureless lambdas below convert to it.
    std::string (*run)(std::string_view);
    std::string text;
    // Payloads that are not objects, such as [10] or null, report the first key as missing rather
    // than as a type error. -0 reads as floating point -0.0 and fails u32, and the integer 1 is
    // not accepted as a boolean. update_project accepts the project as a 9-element array, so 8
    // elements fail on length.
    std::string expected;
  } cases[] = {
      {[](std::string_view t) { return reject(read_seek_to_args, t); }, R"({"frame":10})", "ok"},
      {[](std::string_view t) { return reject(read_seek_to_args, t); }, R"({"frame":10.0})",
       "invalid args `frame` for command `seek_to`: invalid type: floating point `10.0`, expected i64"},
      {[](std::string_view t) { return reject(read_seek_to_args, t); }, R"({})",
       "invalid args `frame` for command `seek_to`: command seek_to missing required key frame"},
      {[](std::string_view t) { return reject(read_seek_to_args, t); }, R"([10])",
       "invalid args `frame` for command `seek_to`: command seek_to missing required key frame"},
      {[](std::string_view t) { return reject(read_seek_to_args, t); }, R"(null)",
       "invalid args `frame` for command `seek_to`: command seek_to missing required key frame"},
      {[](std::string_view t) { return reject(read_update_frame_cache_budget_args, t); }, R"({"mb":-1})",
       "invalid args `mb` for command `update_frame_cache_budget`: invalid value: integer `-1`, expected u32"},
      {[](std::string_view t) { return reject(read_update_frame_cache_budget_args, t); }, R"({"mb":-0})",
       "invalid args `mb` for command `update_frame_cache_budget`: invalid type: floating point `-0.0`, "
       "expected u32"},
      {[](std::string_view t) { return reject(read_set_loop_enabled_args, t); }, R"({"enabled":1})",
       "invalid args `enabled` for command `set_loop_enabled`: invalid type: integer `1`, expected a boolean"},
      {[](std::string_view t) { return reject(read_generate_thumbnail_args, t); }, R"({"path":"a"})", "ok"},
      {[](std::string_view t) { return reject(read_generate_thumbnail_args, t); },
       R"({"path":"a","atSeconds":"1"})",
       R"(invalid args `atSeconds` for command `generate_thumbnail`: invalid type: string "1", expected f64)"},
      {[](std::string_view t) { return reject(read_generate_thumbnail_args, t); },
       R"({"atSeconds":1})",
       "invalid args `path` for command `generate_thumbnail`: command generate_thumbnail missing required "
       "key path"},
      {[](std::string_view t) { return reject(read_import_paths_args, t); }, R"({"paths":"a"})",
       R"(invalid args `paths` for command `import_paths`: invalid type: string "a", expected a sequence)"},
      {[](std::string_view t) { return reject(read_import_paths_args, t); }, R"({"paths":["a",1]})",
       "invalid args `paths` for command `import_paths`: invalid type: integer `1`, expected a string"},
      // The earlier argument is reported first.
      {[](std::string_view t) { return reject(read_preview_play_args, t); },
       R"({"path":"a","startSeconds":"x"})",
       R"(invalid args `startSeconds` for command `preview_play`: invalid type: string "x", expected f64)"},
      {[](std::string_view t) { return reject(read_preview_seek_args, t); }, R"({"path":"a","seconds":null})",
       "invalid args `seconds` for command `preview_seek`: invalid type: null, expected f64"},
      {[](std::string_view t) { return reject(read_set_project_size_args, t); }, R"({"width":1,"height":1.0})",
       "invalid args `height` for command `set_project_size`: invalid type: floating point `1.0`, "
       "expected u32"},
      {[](std::string_view t) { return reject(read_set_preview_rect_args, t); },
       R"({"x":0,"y":0,"width":0,"height":"0"})",
       R"(invalid args `height` for command `set_preview_rect`: invalid type: string "0", expected f32)"},
      {[](std::string_view t) { return reject(read_debug_has_clip_texture_args, t); }, R"({"clipId":7})",
       "invalid args `clipId` for command `debug_has_clip_texture`: invalid type: integer `7`, expected a "
       "string"},
      {[](std::string_view t) { return reject(read_update_project_args, t); }, R"({})",
       "invalid args `project` for command `update_project`: command update_project missing required key "
       "project"},
      {[](std::string_view t) { return reject(read_update_project_args, t); }, R"({"project":null})",
       "invalid args `project` for command `update_project`: invalid type: null, expected struct Project"},
      {[](std::string_view t) { return reject(read_update_project_args, t); },
       R"({"project":{"id":"p","name":"n","fps":30,"width":1920.0}})",
       "invalid args `project` for command `update_project`: invalid type: floating point `1920.0`, "
       "expected u32"},
      {[](std::string_view t) { return reject(read_update_project_args, t); },
       R"({"project":["p","n",30,1920,1080,24,44.1,""]})",
       "invalid args `project` for command `update_project`: invalid length 8, expected struct Project with "
       "9 elements"},
  };
  // The case text is streamed so a failure names its payload.
  for (const auto& c : cases) EXPECT_EQ(c.run(c.text), c.expected) << c.text;
}

// Only the first key of each command appears in the message, even when more keys follow.
TEST(CommandArgs, BytesPayloadFailsOnTheFirstArgument) {
  EXPECT_EQ(reject_bytes(read_update_frame_cache_budget_args),
            "invalid args `mb` for command `update_frame_cache_budget`: command update_frame_cache_budget "
            "expected a value for key mb but the IPC call used a bytes payload");
  EXPECT_EQ(reject_bytes(read_generate_thumbnail_args),
            "invalid args `path` for command `generate_thumbnail`: command generate_thumbnail expected a "
            "value for key path but the IPC call used a bytes payload");
  EXPECT_EQ(reject_bytes(read_update_project_args),
            "invalid args `project` for command `update_project`: command update_project expected a value "
            "for key project but the IPC call used a bytes payload");
}

TEST(CommandArgs, ValuesReadAndExtraKeysIgnored) {
  // A null optional atSeconds reads as absent, the integer 2 widens to 2.0, and the extra "locked"
  // key is ignored.
  const auto payload = parse(R"({"path":"clip.mp4","atSeconds":null,"durationSeconds":2,"locked":true})");
  const auto thumbnail = read_generate_thumbnail_args(CommandPayload{&payload});
  ASSERT_TRUE(thumbnail.ok()) << thumbnail.error();
  EXPECT_EQ(thumbnail->path, "clip.mp4");
  EXPECT_FALSE(thumbnail->at_seconds.has_value());
  EXPECT_EQ(thumbnail->duration_seconds, 2.0);

  // The most negative int64 text parses exactly, without overflowing.
  const auto seek_payload = parse(R"({"frame":-9223372036854775808})");
  const auto seek = read_seek_to_args(CommandPayload{&seek_payload});
  ASSERT_TRUE(seek.ok());
  EXPECT_EQ(seek->frame, std::numeric_limits<std::int64_t>::min());

  const auto play_payload = parse(R"({"path":"a.mp4","startSeconds":1,"endSeconds":2.5})");
  const auto play = read_preview_play_args(CommandPayload{&play_payload});
  ASSERT_TRUE(play.ok());
  EXPECT_EQ(play->start_seconds, 1.0);
  EXPECT_EQ(play->end_seconds, 2.5);
}

TEST(CommandArgs, PreviewRectTakesNearestFloats) {
  // Values beyond float range become infinities instead of being rejected, and 0.1 becomes the
  // nearest float, 0.1F.
  const auto payload = parse(R"({"x":1e39,"y":-1e39,"width":12,"height":0.1})");
  const auto rect = read_set_preview_rect_args(CommandPayload{&payload});
  ASSERT_TRUE(rect.ok()) << rect.error();
  EXPECT_EQ(rect->x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(rect->y, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(rect->width, 12.0F);
  EXPECT_EQ(rect->height, 0.1F);
  // Just above the largest float still rounds to it; from the halfway point on it is infinite.
  EXPECT_EQ(narrow_to_float(0x1.fffffe8p127), std::numeric_limits<float>::max());
  EXPECT_EQ(narrow_to_float(0x1.ffffffp127), std::numeric_limits<float>::infinity());
  EXPECT_EQ(narrow_to_float(-0x1.ffffffp127), -std::numeric_limits<float>::infinity());
  // NaN passes through; isnan is used because NaN never compares equal to itself.
  EXPECT_TRUE(std::isnan(narrow_to_float(std::nan(""))));
}

}  // namespace
}  // namespace velto::model
