#pragma once
// Turning a clip active at a frame into something the compositor can draw: find its asset, open
// (or reuse) the decoder of its (track, asset) pair on the blocking pool, decode the source frame
// through the CPU frame cache, and upload it as the clip's plain visual or its node-graph visual.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "model/media_pool.h"
#include "model/node_graph.h"
#include "rework/engine/engine_state.h"
#include "rework/engine/timeline_eval.h"

namespace velto::engine {

// The first asset whose hash (when present) or id equals `asset_id`, both tested on each asset
// before the next one is tried.
const model::MediaAsset* find_asset(const std::vector<model::MediaAsset>& assets, const std::string& asset_id);
// The clip's asset when it has a file on disk; otherwise null, with the line that says why: "engine:
// asset {} has no path on disk", or "engine: clip {} references unknown asset {}" (once per clip
// until its asset is found or it names another, EngineShared::unknown_assets).
const model::MediaAsset* asset_on_disk(EngineShared& shared, const EngineSnapshot& snapshot,
                                       const model::ClipBase& base);
// The node graph a video or image clip carries; none for every other kind.
const std::optional<std::string>& clip_node_graph(const model::Clip& clip);
const model::NodeGraph* find_node_graph(const std::vector<model::NodeGraph>& graphs, const std::string& id);

// The clip's source time in seconds at a clip-local frame: (inPoint + local × speed) / max(fps, 1)
// (speed 1 for images; a NaN fps counts as 1).
double source_seconds(const model::Clip& clip, std::int64_t local_frame, double fps);
// A source time as a frame index at the decoder's rate: rounded, halves away from zero, saturated;
// never past the last frame while the time lies before the stream's `end` (0 when unknown).
std::int64_t source_index(double seconds, double rate, double end);

// Where a clip's frames from `decoder` are drawn: its evaluated transform narrowed to floats, with
// the pictures turned as the decoder's stream is shown.
ClipPlacement clip_placement(const model::Transform& transform, const DecoderEntry& decoder);

// The sound under an audio track of the first timeline at frame f: its active clip's asset and
// the time in the file. None without a timeline, track, active clip, asset or path.
std::optional<TrackAudioSource> audio_source_at(const EngineSnapshot& snapshot, const std::string& track_id,
                                                std::int64_t frame, double fps);

// The blocking decode job of the clip's picture at `timeline_frame`: nullopt when the
// generation moved on (before the cache look-up or after a miss) or the decode was given up
// (EngineShared::decode_cancelled); otherwise the frame (from the cache, or decoded and cached) or
// the decoder's error text.
std::optional<Result<SharedFrame>> engine_decode_task(const std::string& asset_id, EngineShared& shared,
                                                      std::uint64_t sequence, std::int64_t timeline_frame, DecoderEntry& entry,
                                                      double seconds);

// VELTO_TRACE_DECODES=1: a line per decoder call ("engine: decoding {asset} frame {index}"), for
// tests that count them.
bool trace_decodes();

// The decoder of the pair, opened on the blocking pool on first use, for clip `clip_id`. Null when
// it cannot be opened or the generation moved on while it opened; the map's lock is never held
// while a decoder opens. A file that cannot be opened is not remembered: the next call tries it
// again. It is reported ("engine: cannot open video decoder for {path}: {error}") once per clip
// and path until a decoder for the clip opens (EngineShared::unopened_files).
asio::awaitable<std::shared_ptr<DecoderEntry>> decoder_for(EngineShared& shared, std::uint64_t sequence,
                                                           const DecoderKey& key, const std::string& path,
                                                           const std::string& clip_id);
// The loop's decoder `own` for `key`, or the warmer's decoder of the same pair when that one
// reaches source frame `index` with less decoding (it stands just behind it while the loop's own
// would seek or decode on through frames it presented from the cache). The two then swap maps.
// Only while the warmer stands aside (LoopPace::warmer_aside): the check and the swap hold the
// warmer's decoder's mutex, which the warmer takes before it decodes and then decodes nothing, and
// a decoder busy with a job is never taken. Takes the decoders' mutexes (try-lock) and, under the
// warmer's, each map's lock in turn.
std::shared_ptr<DecoderEntry> nearer_decoder(EngineShared& shared, const DecoderKey& key,
                                             std::shared_ptr<DecoderEntry> own, std::int64_t index);

// The same from the cache warmer's own decoders (EngineShared::warmer_decoders).
asio::awaitable<std::shared_ptr<DecoderEntry>> warmer_decoder_for(EngineShared& shared, std::uint64_t sequence,
                                                                  const DecoderKey& key, const std::string& path,
                                                                  const std::string& clip_id);

// The blocking job of a plain clip's picture at `timeline_frame`: nullopt when the
// generation moved on (a decode under way goes on as engine_decode_task's), else the frame or the
// decoder's or conversion's error text. The frame it decodes stays left on the decoder entry until
// it is uploaded (DecoderEntry::left_over_for), for the next generation's job when a restart
// comes first: that job answers with it instead of decoding again. As `keep` says, the frame goes
// into the CPU frame cache when its budget holds it; otherwise it is converted straight into
// upload memory.
enum class KeepDecoded {
  no,
  // Only into room left in the budget: no frame kept earlier goes for it.
  into_room,
  // The frames used least recently go for it as far as needed.
  evicting,
};
std::optional<Result<std::shared_ptr<PreparedFrame>>> engine_prepare_task(const std::string& asset_id,
                                                                          EngineShared& shared,
                                                                          std::uint64_t sequence, std::int64_t timeline_frame,
                                                                          DecoderEntry& entry, double seconds,
                                                                          const ClipPlacement& placement, KeepDecoded keep);

// Whether the clip is drawn as a plain visual: a video or image clip without a node graph.
bool is_plain_clip(const model::Clip& clip);

// A plain clip's frame on its way: the blocking job already runs.
struct PendingClip {
  std::string path;  // for the failure lines
  std::shared_ptr<DecoderEntry> decoder;
  asio::awaitable<Result<std::optional<Result<std::shared_ptr<PreparedFrame>>>>> job;
};

// Starts the decode of a plain clip's frame (opening its decoder first when new). None when the
// clip cannot be served (its "engine: ..." line printed) or the generation moved on.
asio::awaitable<std::optional<PendingClip>> start_plain_clip(EngineShared& shared, const Generation& generation,
                                                             const ActiveClipEntry& entry, double fps);

// Waits for the started decode and makes the frame the clip's visual; true when it may be drawn.
// The upload, and the recording of `drawn` as the clip's drawn state when given, are one act of
// the generation (EngineShared::act_if_current): after a restart neither happens.
asio::awaitable<bool> finish_plain_clip(EngineShared& shared, const Generation& generation,
                                        const ActiveClipEntry& entry, PendingClip pending,
                                        const DrawnState* drawn = nullptr);

// What a clip's graph visual shows of `graph`: the digest of its shader text followed by the values
// of its parameter nodes (which reach the GPU as uniforms, not as text); empty when the graph does
// not generate. Two equal texts draw the same picture from the same frame.
std::string graph_drawn_digest(const model::NodeGraph& graph);

// The timeline's canvas the cache warmer composites on (each side at least 1).
struct CacheCanvas {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// Prepares one active clip for drawing at this generation; true when it may be drawn. Only video
// and image clips are prepared. Failures print their "engine: ..." line and answer false.
// With a cache canvas (the cache warmer) the decoded frame becomes the clip's cache source on that
// canvas instead of its visual; node graphs play no part then (the warmer skips frames that
// have one).
// `drawn`, when given, is recorded as the clip's drawn state in the same act as its upload.
asio::awaitable<bool> prepare_clip_sources(EngineShared& shared, const Generation& generation,
                                           const ActiveClipEntry& entry, double fps,
                                           std::optional<CacheCanvas> cache_canvas = std::nullopt,
                                           const DrawnState* drawn = nullptr);

}  // namespace velto::engine
