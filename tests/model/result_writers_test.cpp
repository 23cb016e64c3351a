/*
 * Checks the exact JSON text that the model's result writers produce for frame payloads, compiled
 * node graphs, validation errors, probed media, skipped imports and thumbnails. Most tests compare
 * whole strings, which fixes member order, number formatting and escaping. Where a map's iteration
 * order decides member order, the text is parsed back with parse_json and checked member by member
 * instead. Across the cases, non-finite doubles and empty optionals are written as null, and
 * invalid UTF-8 bytes are replaced so that the output stays valid JSON.
 */
#include "model/result_writers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/json_parse.h"
#include "model/json_writer.h"

namespace velto::model {
namespace {

// JSON has no form for NaN or infinity, and the expectations below show each of them written as
// null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FramePayloadWriter, ExactText) {
  FramePayload payload;
  // The id holds a quote, a backslash and a newline, so both the map key and the clipId value must
  // come out escaped.
  const std::string id = "clip \"1\"\\\n";
  // Per the expected text, the transform's fields are x, y, scaleX, scaleY, rotation and opacity.
  // -0.0 keeps its sign, 1e16 is written in exponent form, 0.00001 stays in fixed notation, and
  // the NaN opacity becomes null.
  payload.active_clips[id] = ActiveClip{id, Transform{-0.0, 1e16, 0.00001, 1.0, 90.0, kNaN}, true};
  payload.playback = PlaybackState{-1, true, false, 0.8, 1.0};
  // The largest uint64 checks that sequence is written as an exact unsigned integer; a double
  // could not hold this value and would round it.
  payload.sequence = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(serialize_frame_payload(payload),
            R"({"activeClips":{"clip \"1\"\\\n":{"clipId":"clip \"1\"\\\n","transform":)"
            R"({"x":-0.0,"y":1e+16,"scaleX":0.00001,"scaleY":1.0,"rotation":90.0,"opacity":null},)"
            R"("isAnimated":true}},"playback":{"currentFrame":-1,"isPlaying":true,"loop":false,)"
            R"("volume":0.8,"speed":1.0},"sequence":18446744073709551615})");
}

TEST(FramePayloadWriter, EmptyAndSeveralClips) {
  FramePayload empty;
  // The expected text shows that an unset FramePayload writes an empty activeClips object and
  // sequence 0.
  empty.playback = PlaybackState{0, false, true, 1.0, 2.0};
  EXPECT_EQ(serialize_frame_payload(empty),
            R"({"activeClips":{},"playback":{"currentFrame":0,"isPlaying":false,"loop":true,)"
            R"("volume":1.0,"speed":2.0},"sequence":0})");

  // The members' order is the map's own; read back to check each member.
  FramePayload two;
  two.active_clips["a"] = ActiveClip{"a", Transform{}, false};
  // A -kInf x must become null just as NaN does, while the finite fields next to it are written
  // normally.
  two.active_clips["b"] = ActiveClip{"b", Transform{-kInf, 2.0, 1.0, 1.0, 0.0, 1.0}, true};
  // Map order decides the member order here, so the output is parsed back rather than compared as
  // text.
  const auto parsed = parse_json(serialize_frame_payload(two));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto& clips = (*parsed)["activeClips"];
  ASSERT_TRUE(clips.is_object());
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips["a"]["clipId"], "a");
  EXPECT_EQ(clips["b"]["clipId"], "b");
  EXPECT_TRUE(clips["b"]["transform"]["x"].is_null());
  EXPECT_EQ(clips["b"]["transform"]["y"], 2.0);
  EXPECT_EQ(clips["b"]["isAnimated"], true);
}

TEST(NodeGraphCompiledWriter, NodeIdFirstAndNullForTheWholeGraph) {
  // An empty error list still writes errors as an empty array rather than leaving it out.
  EXPECT_EQ(serialize_node_graph_compiled(NodeGraphCompiled{"g1", {}}), R"({"graphId":"g1","errors":[]})");
  // A nullopt node id marks an error about the whole graph and is written as null; this writer
  // puts nodeId before message.
  EXPECT_EQ(serialize_node_graph_compiled(NodeGraphCompiled{
                "g1", {{std::nullopt, "graph has no output"}, {"n2", "cycle at n2"}}}),
            R"({"graphId":"g1","errors":[{"nodeId":null,"message":"graph has no output"},)"
            R"({"nodeId":"n2","message":"cycle at n2"}]})");
}

TEST(ValidationErrorsValue, MessageBeforeNodeIdAndAlwaysWritable) {
  // \xFF and a lone \xC3 lead byte are both invalid UTF-8, one in a node id and one in a message.
  const auto value = validation_errors_to_value(
      {{std::nullopt, "compile task did not complete: cancelled"}, {"n\xFF", "bad \xC3 text"}});
  ASSERT_TRUE(value.is_array());
  ASSERT_EQ(value.size(), 2u);
  // Unlike the compiled-graph writer, this writer puts message before nodeId, and each invalid
  // byte becomes the three-byte replacement sequence EF BF BD.
  EXPECT_EQ(write_json_value(value),
            R"([{"message":"compile task did not complete: cancelled","nodeId":null},)"
            "{\"message\":\"bad \xEF\xBF\xBD text\",\"nodeId\":\"n\xEF\xBF\xBD\"}]");
  // The library's own writer accepts it too (it refuses invalid UTF-8).
  EXPECT_NO_THROW((void)value.dump());
  EXPECT_EQ(write_json_value(validation_errors_to_value({})), "[]");
}

TEST(ProbedMediaWriter, OptionalAndNonFiniteFieldsAreNull) {
  // The path and name hold valid non-ASCII UTF-8, which passes through unescaped.
  ProbedMedia video{"/m/Видео.mp4", "Видео.mp4", MediaType::Video, 12.5, 29.97, 1920u, 1080u, true, "ab12"};
  EXPECT_EQ(serialize_probed_media(video),
            R"({"path":"/m/Видео.mp4","name":"Видео.mp4","kind":"video","duration":12.5,"fps":29.97,)"
            R"("width":1920,"height":1080,"hasAudio":true,"hash":"ab12"})");

  // The nullopt fps and height become null while the zero width stays 0, so an absent value stays
  // distinct from a zero one.
  const ProbedMedia image{"/m/a.png", "a.png", MediaType::Image, 0.0, std::nullopt, 0u, std::nullopt, false, ""};
  EXPECT_EQ(serialize_probed_media(image),
            R"({"path":"/m/a.png","name":"a.png","kind":"image","duration":0.0,"fps":null,)"
            R"("width":0,"height":null,"hasAudio":false,"hash":""})");

  // This copies the image case and swaps in non-finite numbers, and only the changed span of the
  // text is searched for.
  ProbedMedia audio = image;
  audio.kind = MediaType::Audio;
  audio.fps = kNaN;
  audio.duration = kInf;
  const std::string text = serialize_probed_media(audio);
  EXPECT_NE(text.find(R"("kind":"audio","duration":null,"fps":null,)"), std::string::npos) << text;
}

TEST(ProbedMediaWriter, ListInOrder) {
  EXPECT_EQ(serialize_probed_media_list({}), "[]");
  const ProbedMedia items[] = {
      {"a", "a", MediaType::Audio, 1.0, std::nullopt, std::nullopt, std::nullopt, true, "h"},
      {"b", "b", MediaType::Video, 2.0, 25.0, 2u, 2u, false, "i"},
  };
  const std::string text = serialize_probed_media_list(items);
  // The list text is each item's own text joined by commas inside brackets, in input order, with
  // no added whitespace.
  EXPECT_EQ(text, "[" + serialize_probed_media(items[0]) + "," + serialize_probed_media(items[1]) + "]");
}

TEST(ImportSkippedWriter, FilesInOrderWithInvalidUtf8Replaced) {
  EXPECT_EQ(serialize_import_skipped({}), R"({"files":[]})");
  // A lone \xe9 byte is not valid UTF-8, so the path gets the replacement sequence while the
  // reason passes through unchanged.
  const SkippedMedia files[] = {
      {"/m/empty.mp4", "Invalid data found when processing input"},
      {"/m/caf\xe9.mp4", "the path is not valid UTF-8"},
  };
  EXPECT_EQ(serialize_import_skipped(files),
            R"({"files":[{"path":"/m/empty.mp4","reason":"Invalid data found when processing input"},)"
            "{\"path\":\"/m/caf\xef\xbf\xbd.mp4\",\"reason\":\"the path is not valid UTF-8\"}]}");
}

TEST(ThumbnailWriter, ExactText) {
  // The base64 text is copied as given, and width and height are written as plain integers.
  EXPECT_EQ(serialize_thumbnail_result(ThumbnailResult{2, 1, "AAAA/wAA+/8="}),
            R"({"width":2,"height":1,"rgbaBase64":"AAAA/wAA+/8="})");
}

}  // namespace
}  // namespace velto::model
