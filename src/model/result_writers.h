#pragma once
// The JSON of the engine's answers and events (rules in json_writer.h). Writing never fails: every
// field has a JSON form, non-finite floats and empty optionals become null, and invalid UTF-8 in a
// text becomes U+FFFD. Pure; any thread (the frame loop, the compile step, command handlers).

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/frame_payload.h"
#include "model/node_graph_compiled.h"
#include "model/probed_media.h"
#include "model/thumbnail_result.h"

namespace velto::model {

// The `frame-ready` payload:
// {"activeClips":{"<id>":{"clipId":..,"transform":{"x":..,"y":..,"scaleX":..,"scaleY":..,
//  "rotation":..,"opacity":..},"isAnimated":..},..},"playback":{"currentFrame":..,"isPlaying":..,
//  "loop":..,"volume":..,"speed":..},"sequence":..}
// "activeClips" is always an object (an empty one without clips), in the map's order.
std::string serialize_frame_payload(const FramePayload& payload);

// The `node-graph-compiled` payload: {"graphId":..,"errors":[{"nodeId":..|null,"message":..},..]}.
std::string serialize_node_graph_compiled(const NodeGraphCompiled& compiled);

// The value `recompile_node_graph` rejects with: an array with one object per error, in list order,
// whose members stand in name order, "message" then "nodeId" (null for a whole-graph error). Texts
// are copied with invalid UTF-8 replaced, so the value can always be written.
nlohmann::json validation_errors_to_value(std::vector<ValidationError> errors);

// One element of the `import_paths` answer: {"path":..,"name":..,"kind":"video"|"audio"|"image",
// "duration":..,"fps":..|null,"width":..|null,"height":..|null,"hasAudio":..,"hash":..}.
std::string serialize_probed_media(const ProbedMedia& media);
// The whole `import_paths` answer: the items as a JSON array in order ("[]" for none).
std::string serialize_probed_media_list(std::span<const ProbedMedia> items);

// The `import-skipped` payload: {"files":[{"path":..,"reason":..},..]}, the files in order.
std::string serialize_import_skipped(std::span<const SkippedMedia> files);

// The `generate_thumbnail` answer: {"width":..,"height":..,"rgbaBase64":..}.
std::string serialize_thumbnail_result(const ThumbnailResult& result);

}  // namespace velto::model
