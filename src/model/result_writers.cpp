/*
 * Builds the JSON text of the engine's answers and events. Each constinit field table pairs a JSON
 * key with a member, and write_record writes a value through its table. write_whole wraps that in
 * a buffer reserved from a per-payload size guess. The list answers join elements with commas by
 * hand, calling the per-type write_json overloads. validation_errors_to_value instead builds an
 * nlohmann::json value.
 */
#include "model/result_writers.h"

#include <utility>

#include "model/json_writer.h"

namespace velto::model {

// A media kind is written as its word string, not as a number.
void write_json(std::string& out, MediaType kind) { append_json_string(out, media_type_word(kind)); }

// These overloads are declared ahead of the field tables and the code below that uses them.
void write_json(std::string& out, const Transform& transform);
void write_json(std::string& out, const ActiveClip& clip);
void write_json(std::string& out, const PlaybackState& playback);
void write_json(std::string& out, const ValidationError& error);
void write_json(std::string& out, const ProbedMedia& media);
void write_json(std::string& out, const SkippedMedia& file);

namespace {

constinit const auto kTransformFields = fields<Transform>(
    field("x", &Transform::x),
    field("y", &Transform::y),
    field("scaleX", &Transform::scale_x),
    field("scaleY", &Transform::scale_y),
    field("rotation", &Transform::rotation),
    field("opacity", &Transform::opacity));

constinit const auto kActiveClipFields = fields<ActiveClip>(
    field("clipId", &ActiveClip::clip_id),
    field("transform", &ActiveClip::transform),
    field("isAnimated", &ActiveClip::is_animated));

constinit const auto kPlaybackStateFields = fields<PlaybackState>(
    field("currentFrame", &PlaybackState::current_frame),
    field("isPlaying", &PlaybackState::is_playing),
    field("loop", &PlaybackState::loop),
    field("volume", &PlaybackState::volume),
    field("speed", &PlaybackState::speed));

// The clip map, the playback record and the sequence number are written through their own tables
// or overloads.
constinit const auto kFramePayloadFields = fields<FramePayload>(
    field("activeClips", &FramePayload::active_clips),
    field("playback", &FramePayload::playback),
    field("sequence", &FramePayload::sequence));

constinit const auto kValidationErrorFields = fields<ValidationError>(
    field("nodeId", &ValidationError::node_id),
    field("message", &ValidationError::message));

constinit const auto kNodeGraphCompiledFields = fields<NodeGraphCompiled>(
    field("graphId", &NodeGraphCompiled::graph_id),
    field("errors", &NodeGraphCompiled::errors));

constinit const auto kProbedMediaFields = fields<ProbedMedia>(
    field("path", &ProbedMedia::path),
    field("name", &ProbedMedia::name),
    field("kind", &ProbedMedia::kind),
    field("duration", &ProbedMedia::duration),
    field("fps", &ProbedMedia::fps),
    field("width", &ProbedMedia::width),
    field("height", &ProbedMedia::height),
    field("hasAudio", &ProbedMedia::has_audio),
    field("hash", &ProbedMedia::hash));

constinit const auto kSkippedMediaFields = fields<SkippedMedia>(
    field("path", &SkippedMedia::path),
    field("reason", &SkippedMedia::reason));

constinit const auto kThumbnailResultFields = fields<ThumbnailResult>(
    field("width", &ThumbnailResult::width),
    field("height", &ThumbnailResult::height),
    field("rgbaBase64", &ThumbnailResult::rgba_base64));

// Payloads are written into one buffer; a first guess of their size spares most regrowing.
template <class T, class Table>
std::string write_whole(const T& value, const Table& table, std::size_t size_hint) {
  std::string out;
  // The hint only sizes the first allocation; a payload larger than the guess still grows the
  // string normally.
  out.reserve(size_hint);
  write_record(out, value, table);
  return out;
}

}  // namespace

void write_json(std::string& out, const Transform& transform) {
  write_record(out, transform, kTransformFields);
}

void write_json(std::string& out, const ActiveClip& clip) { write_record(out, clip, kActiveClipFields); }

void write_json(std::string& out, const PlaybackState& playback) {
  write_record(out, playback, kPlaybackStateFields);
}

void write_json(std::string& out, const ValidationError& error) {
  write_record(out, error, kValidationErrorFields);
}

void write_json(std::string& out, const ProbedMedia& media) { write_record(out, media, kProbedMediaFields); }

void write_json(std::string& out, const SkippedMedia& file) { write_record(out, file, kSkippedMediaFields); }

std::string serialize_frame_payload(const FramePayload& payload) {
  // The size grows with the clip count, e.g. 3 clips reserve 128 + 3·192 = 704 bytes.
  return write_whole(payload, kFramePayloadFields, 128 + 192 * payload.active_clips.size());
}

std::string serialize_node_graph_compiled(const NodeGraphCompiled& compiled) {
  // No errors reserve 64 bytes; 2 errors reserve 64 + 2·96 = 256.
  return write_whole(compiled, kNodeGraphCompiledFields, 64 + 96 * compiled.errors.size());
}

// nlohmann::json's default object keeps its keys sorted, so "message" precedes "nodeId" whatever
// order they are assigned in.
nlohmann::json validation_errors_to_value(std::vector<ValidationError> errors) {
  nlohmann::json list = nlohmann::json::array();
  for (ValidationError& error : errors) {
    nlohmann::json object = nlohmann::json::object();
    object["message"] = to_valid_utf8(error.message);
    // An absent node id becomes a default-constructed json, which is null, marking an error of the
    // whole graph.
    object["nodeId"] = error.node_id ? nlohmann::json(to_valid_utf8(*error.node_id)) : nlohmann::json();
    list.push_back(std::move(object));
  }
  return list;
}

std::string serialize_probed_media(const ProbedMedia& media) {
  return write_whole(media, kProbedMediaFields, 256);
}

std::string serialize_probed_media_list(std::span<const ProbedMedia> items) {
  std::string out;
  // Two bytes cover the brackets, plus 256 per item. The loop writes a comma before every item but
  // the first, so an empty span gives "[]".
  out.reserve(2 + 256 * items.size());
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write_json(out, items[i]);
  }
  out += ']';
  return out;
}

std::string serialize_import_skipped(std::span<const SkippedMedia> files) {
  std::string out;
  out.reserve(16 + 128 * files.size());
  // The opening and closing text brace the array, so no files give {"files":[]}.
  out += "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ',';
    write_json(out, files[i]);
  }
  out += "]}";
  return out;
}

std::string serialize_thumbnail_result(const ThumbnailResult& result) {
  // The reservation tracks the Base64 text, which dominates this payload, plus 64 bytes for the
  // two numbers and the keys.
  return write_whole(result, kThumbnailResultFields, 64 + result.rgba_base64.size());
}

}  // namespace velto::model
