/*
 * Prepares each active video or image clip for drawing. It resolves the clip's asset and reuses or
 * opens the decoder shared per (track, asset) key. The decode and colour conversion run as
 * blocking jobs, and the result is uploaded to the GPU as a plain visual, a node-graph visual or a
 * cache-warmer source. Every step checks the generation `sequence` through EngineShared::moved_on,
 * so a restart makes later steps give up quietly instead of failing. The main loop and the cache
 * warmer keep separate decoder maps, and nearer_decoder may swap one entry between them.
 */
#include "rework/engine/clip_sources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "rework/node_graph_codegen/generate_wgsl.h"
#include "rework/node_graph_codegen/shader_digest.h"
#include "rework/video/frame_index.h"

namespace velto::engine {

namespace {

// Clamps the rate used as a divisor: NaN gives 1, 0.5 gives 1, and 30 stays 30, so a zero,
// negative or NaN fps never divides.
double at_least_one(double fps) { return std::isnan(fps) ? 1.0 : std::max(fps, 1.0); }

// Renders the errors as one bracketed list; for one error on node n1 with message m it gives
// [ValidationError { nodeId: Some("n1"), message: "m" }], and an empty vector gives [].
std::string describe(const std::vector<model::ValidationError>& errors) {
  std::ostringstream out;
  out << "[";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out << ", ";
    out << "ValidationError { nodeId: ";
    if (errors[i].node_id) {
      out << "Some(\"" << *errors[i].node_id << "\")";
    } else {
      out << "None";
    }
    out << ", message: \"" << errors[i].message << "\" }";
  }
  out << "]";
  return out.str();
}

}  // namespace

// The environment is read once, on the first call, through the function-local static; later
// changes to VELTO_TRACE_DECODES go unseen.
bool trace_decodes() {
  static const bool enabled = [] {
    const char* value = std::getenv("VELTO_TRACE_DECODES");
    // Only the first character is tested, so any value beginning with '1' turns tracing on.
    return value != nullptr && value[0] == '1';
  }();
  return enabled;
}

namespace {

// The map's lock is held only for the look-up and the final insert, never across the open, so
// other clips' look-ups do not wait on a slow file.
asio::awaitable<std::shared_ptr<DecoderEntry>> decoder_in(DecoderMap& map, EngineShared& shared, std::uint64_t sequence,
                                                          const DecoderKey& key, const std::string& path,
                                                          const std::string& clip_id) {
  std::shared_ptr<DecoderEntry> open;
  {
    std::lock_guard lock(map.mutex);
    if (auto found = map.entries.find(key); found != map.entries.end()) open = found->second;
  }
  if (open) {
    (void)shared.unopened_files.should_report(clip_id, std::nullopt);
    co_return open;
  }
  auto job = [path] { return media::VideoDecoder::open(path); };
  // `opened` nests two results: the outer one says whether the blocking job completed, and the
  // inner one (*opened) whether the decoder opened.
  auto opened = co_await shared.runtime.run_blocking(std::move(job));
  if (!opened) {
    // A wait cut short by a restart or by shutdown is no failure: the generation has simply moved
    // on, or the task is being stopped.
    if (shared.moved_on(sequence) || Runtime::stopped_waiting(opened.error_value())) co_return nullptr;
    std::fprintf(stderr, "video decoder open task panicked\n");
    // Any other way for the job not to complete is treated as a crash of the open and propagates
    // as an exception.
    throw std::runtime_error("video decoder open task panicked: " + opened.error());
  }
  if (!*opened) {
    // Tried again at the next frame that needs it; said once until the file opens.
    if (shared.unopened_files.should_report(clip_id, path)) {
      std::fprintf(stderr, "engine: cannot open video decoder for %s: %s\n", path.c_str(), opened->error().c_str());
    }
    co_return nullptr;
  }
  (void)shared.unopened_files.should_report(clip_id, std::nullopt);
  auto made = std::make_shared<DecoderEntry>(std::move(**opened));
  std::lock_guard lock(map.mutex);
  // emplace does not replace: if another task stored a decoder for the same key while this one was
  // opening, the stored one is returned and this new one is dropped, so callers share one decoder
  // per key.
  auto [stored, inserted] = map.entries.emplace(key, std::move(made));
  co_return stored->second;
}

}  // namespace

asio::awaitable<std::shared_ptr<DecoderEntry>> decoder_for(EngineShared& shared, std::uint64_t sequence,
                                                           const DecoderKey& key, const std::string& path,
                                                           const std::string& clip_id) {
  co_return co_await decoder_in(shared.decoders, shared, sequence, key, path, clip_id);
}

asio::awaitable<std::shared_ptr<DecoderEntry>> warmer_decoder_for(EngineShared& shared, std::uint64_t sequence,
                                                                  const DecoderKey& key, const std::string& path,
                                                                  const std::string& clip_id) {
  co_return co_await decoder_in(shared.warmer_decoders, shared, sequence, key, path, clip_id);
}

std::shared_ptr<DecoderEntry> nearer_decoder(EngineShared& shared, const DecoderKey& key,
                                             std::shared_ptr<DecoderEntry> own, std::int64_t index) {
  std::shared_ptr<DecoderEntry> warmer;
  {
    std::lock_guard lock(shared.warmer_decoders.mutex);
    if (auto found = shared.warmer_decoders.entries.find(key); found != shared.warmer_decoders.entries.end()) {
      warmer = found->second;
    }
  }
  // No warmer decoder for the pair, or the same entry already in both maps, leaves nothing to
  // choose between.
  if (!warmer || warmer == own) return own;
  // A decoder busy with a job stays where it is: the warmer's may be decoding a frame still (it
  // gives way once it has the decoder), the loop's own one of an earlier generation.
  std::unique_lock warmer_lock(warmer->mutex, std::try_to_lock);
  if (!warmer_lock.owns_lock()) return own;
  const std::optional<double> theirs = warmer->decoder.distance_to(index);
  // A warmer decoder that cannot say how far it is from `index` is never preferred.
  if (!theirs) return own;
  {
    std::unique_lock own_lock(own->mutex, std::try_to_lock);
    if (!own_lock.owns_lock()) return own;
    const std::optional<double> ours = own->decoder.distance_to(index);
    // Ties keep the loop's own decoder; with the warmer at distance 2 and our own at 30, the
    // warmer's is taken.
    if (ours && *ours <= *theirs) return own;
  }
  // The two swap maps, so that each task keeps one decoder of the pair. A pair pruned meanwhile
  // (update_media_pool) stays pruned.
  {
    std::lock_guard lock(shared.decoders.mutex);
    auto found = shared.decoders.entries.find(key);
    // The swap goes ahead only if the loop's map still holds `own` under this key; the two map
    // locks are taken one after the other, never together.
    if (found == shared.decoders.entries.end() || found->second != own) return own;
    found->second = warmer;
  }
  {
    std::lock_guard lock(shared.warmer_decoders.mutex);
    auto found = shared.warmer_decoders.entries.find(key);
    // `own` moves into the warmer's map only if that slot still holds `warmer`, so a slot pruned
    // or replaced meanwhile is left as it is.
    if (found != shared.warmer_decoders.entries.end() && found->second == warmer) found->second = std::move(own);
  }
  return warmer;
}

// The clip's asset when it has a file on disk; otherwise null, with the line saying why.
const model::MediaAsset* asset_on_disk(EngineShared& shared, const EngineSnapshot& snapshot,
                                       const model::ClipBase& base) {
  const model::MediaAsset* asset = find_asset(snapshot.assets, base.asset_id);
  // The asset id is passed when the asset is missing, and nothing when it is found, so finding the
  // asset resets the once-per-clip report.
  if (shared.unknown_assets.should_report(base.id, asset == nullptr ? std::optional(base.asset_id) : std::nullopt)) {
    std::fprintf(stderr, "engine: clip %s references unknown asset %s\n", base.id.c_str(), base.asset_id.c_str());
  }
  if (asset == nullptr) return nullptr;
  // An asset without a path is reported on every call, unlike the unknown-asset line.
  if (!asset->path) {
    std::fprintf(stderr, "engine: asset %s has no path on disk\n", asset->id.c_str());
    return nullptr;
  }
  return asset;
}

// A linear scan in the snapshot's order, so with duplicates the earliest asset wins.
const model::MediaAsset* find_asset(const std::vector<model::MediaAsset>& assets, const std::string& asset_id) {
  for (const model::MediaAsset& asset : assets) {
    if ((asset.hash && *asset.hash == asset_id) || asset.id == asset_id) return &asset;
  }
  return nullptr;
}

const model::NodeGraph* find_node_graph(const std::vector<model::NodeGraph>& graphs, const std::string& id) {
  for (const model::NodeGraph& graph : graphs) {
    if (graph.id == id) return &graph;
  }
  return nullptr;
}

double source_seconds(const model::Clip& clip, std::int64_t local_frame, double fps) {
  // in_point is added to local × speed before the division by fps, so it counts in frames here;
  // with in_point 10, local 20, speed 2 and fps 30, the result is 50 / 30 ≈ 1.667 s.
  const double speed = clip.kind == model::ClipKind::Image ? 1.0 : clip_speed(clip);
  return (model::clip_base(clip).in_point + static_cast<double>(local_frame) * speed) / at_least_one(fps);
}

std::int64_t source_index(double seconds, double rate, double end) {
  return media::frame_index_inside(seconds, rate, end);
}

ClipPlacement clip_placement(const model::Transform& transform, const DecoderEntry& decoder) {
  ClipPlacement placement = model::narrow_transform(transform);
  // The narrowed transform carries no orientation of its own; the decoder's stream rotation
  // replaces it.
  placement.orientation = decoder.orientation;
  return placement;
}

const std::optional<std::string>& clip_node_graph(const model::Clip& clip) {
  // A static empty optional lets every kind return a reference; for video and image clips the
  // reference lives as long as the clip.
  static const std::optional<std::string> none;
  if (const auto* video = std::get_if<model::VideoClip>(&clip.record)) return video->node_graph_id;
  if (const auto* image = std::get_if<model::ImageClip>(&clip.record)) return image->node_graph_id;
  return none;
}

std::optional<TrackAudioSource> audio_source_at(const EngineSnapshot& snapshot, const std::string& track_id,
                                                std::int64_t frame, double fps) {
  if (snapshot.timelines.empty()) return std::nullopt;
  // Only the first timeline is searched; other timelines' audio tracks are never found.
  const model::Timeline& timeline = snapshot.timelines.front();
  const model::TimelineTrack* track = nullptr;
  for (const model::TimelineTrack& candidate : timeline.audio_track) {
    if (candidate.id == track_id) {
      track = &candidate;
      break;
    }
  }
  if (track == nullptr) return std::nullopt;
  // The first clip active at `frame`, in track order, decides; if its asset or path is missing the
  // answer is none, and later clips are not tried.
  for (const model::Clip& clip : track->clips) {
    const auto local = active_local_frame(clip, frame);
    if (!local) continue;
    const model::MediaAsset* asset = find_asset(snapshot.assets, model::clip_base(clip).asset_id);
    if (asset == nullptr || !asset->path) return std::nullopt;
    const double seconds =
        (model::clip_base(clip).in_point + static_cast<double>(*local) * clip_speed(clip)) / at_least_one(fps);
    return TrackAudioSource{track_id, asset->id, *asset->path, seconds};
  }
  return std::nullopt;
}

std::optional<Result<SharedFrame>> engine_decode_task(const std::string& asset_id, EngineShared& shared,
                                                      std::uint64_t sequence, std::int64_t timeline_frame, DecoderEntry& entry,
                                                      double seconds) {
  auto moved_on = [&shared, sequence] { return shared.moved_on(sequence); };
  // moved_on is checked before and after the cache look-up, so a stale job neither decodes nor
  // reads the cache needlessly.
  if (moved_on()) return std::nullopt;
  FrameKey key{asset_id, source_index(seconds, entry.rate, entry.end)};
  // A cache hit returns without taking the decoder's mutex, so it never waits behind another
  // clip's decode.
  if (SharedFrame hit = shared.frame_cache.get(key)) return Result<SharedFrame>(std::move(hit));
  if (moved_on()) return std::nullopt;
  std::optional<Result<media::FramePtr>> decoded;
  if (trace_decodes()) std::fprintf(stderr, "engine: decoding %s frame %lld\n", asset_id.c_str(), static_cast<long long>(key.index));
  auto started = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(entry.mutex);
    // The cancel predicate lets a long seek or decode stop once its generation or timeline frame
    // is no longer wanted.
    decoded = entry.decoder.get_at_cancellable(
        key.index, [&shared, sequence, timeline_frame] { return shared.decode_cancelled(sequence, timeline_frame); });
  }
  // add returns the new start time, so the conversion below is timed apart from the decode.
  started = StageTotals::add(shared.stage_totals.decode_ns, started);
  if (!decoded) return std::nullopt;
  if (!*decoded) return Result<SharedFrame>(std::move(*decoded).take_error());
  // Three dereferences: the optional, the Result, then the frame pointer, down to the raw picture.
  auto converted = media::to_decoded_frame(***decoded);
  StageTotals::add(shared.stage_totals.convert_ns, started);
  if (!converted) return Result<SharedFrame>(std::move(converted).take_error());
  auto frame = std::make_shared<const media::DecodedFrame>(std::move(*converted));
  // The frame goes into the cache before it is returned, so later generations hit the cache
  // instead of decoding.
  shared.frame_cache.insert(std::move(key), frame);
  return Result<SharedFrame>(std::move(frame));
}

std::optional<Result<std::shared_ptr<PreparedFrame>>> engine_prepare_task(const std::string& asset_id,
                                                                          EngineShared& shared,
                                                                          std::uint64_t sequence, std::int64_t timeline_frame,
                                                                          DecoderEntry& entry, double seconds,
                                                                          const ClipPlacement& placement, KeepDecoded keep) {
  using Prepared = std::shared_ptr<PreparedFrame>;
  auto moved_on = [&shared, sequence] { return shared.moved_on(sequence); };
  if (moved_on()) return std::nullopt;
  FrameKey key{asset_id, source_index(seconds, entry.rate, entry.end)};
  // The cached frame's opacity flag comes along, so a hit needs no conversion at all.
  if (FoundFrame hit = shared.frame_cache.find(key); hit.frame) {
    auto prepared = std::make_shared<PreparedFrame>();
    prepared->width = hit.frame->width;
    prepared->height = hit.frame->height;
    prepared->frame = std::move(hit.frame);
    prepared->opaque = hit.opaque;
    return Result<Prepared>(std::move(prepared));
  }
  if (moved_on()) return std::nullopt;
  // The lock also covers the conversion: the decoder's scaler goes with it.
  std::lock_guard lock(entry.mutex);
  // A job that waited for the lock past its generation leaves the decoder, and what was left over,
  // to the current one.
  if (moved_on()) return std::nullopt;
  // A frame decoded by an earlier generation's job and not yet uploaded is handed over instead of
  // being decoded again.
  if (Prepared left = entry.left_over_for(key.index, placement)) return Result<Prepared>(std::move(left));
  if (trace_decodes()) {
    std::fprintf(stderr, "engine: decoding %s frame %lld\n", asset_id.c_str(), static_cast<long long>(key.index));
  }
  auto started = std::chrono::steady_clock::now();
  std::optional<Result<media::FramePtr>> decoded =
      entry.decoder.get_at_cancellable(key.index,
                                       [&shared, sequence, timeline_frame] { return shared.decode_cancelled(sequence, timeline_frame); });
  started = StageTotals::add(shared.stage_totals.decode_ns, started);
  if (!decoded) return std::nullopt;
  if (!*decoded) return Result<Prepared>(std::move(*decoded).take_error());
  const AVFrame& picture = ***decoded;
  auto prepared = std::make_shared<PreparedFrame>();
  prepared->width = static_cast<std::uint32_t>(std::max(picture.width, 0));
  prepared->height = static_cast<std::uint32_t>(std::max(picture.height, 0));
  // Bytes of an RGBA copy; 1920 × 1080 gives 1920 × 1080 × 4 = 8,294,400.
  const std::uint64_t whole_bytes = std::uint64_t{prepared->width} * prepared->height * 4;
  // Without a CPU frame cache that keeps it, the frame goes straight into upload memory.
  const bool kept = keep == KeepDecoded::evicting ? shared.frame_cache.budget_bytes() >= whole_bytes
                    : keep == KeepDecoded::into_room ? shared.frame_cache.has_room(whole_bytes)
                                                     : false;
  if (!kept) {
    // Staging may give nothing, in which case the CPU branch below runs, and the frame then enters
    // the cache even when `keep` would not have kept it.
    prepared->staged = shared.gpu->stage_clip_frame(prepared->width, prepared->height, placement);
  }
  if (prepared->staged) {
    // Converted straight into the staged upload memory, with no CPU copy in between.
    auto opaque = media::convert_frame_into(picture, prepared->staged->target(), entry.scaler);
    StageTotals::add(shared.stage_totals.convert_ns, started);
    if (!opaque) return Result<Prepared>(std::move(opaque).take_error());
    prepared->opaque = *opaque;
  } else {
    media::DecodedFrame whole;
    whole.width = prepared->width;
    whole.height = prepared->height;
    whole.pixels.resize(whole_bytes);
    auto converted = media::convert_frame_into(
        picture, media::RgbaTarget{whole.pixels.data(), whole.width, whole.height, whole.width * 4}, entry.scaler);
    StageTotals::add(shared.stage_totals.convert_ns, started);
    if (!converted) return Result<Prepared>(std::move(converted).take_error());
    prepared->frame = std::make_shared<const media::DecodedFrame>(std::move(whole));
    prepared->opaque = *converted;
    shared.frame_cache.insert(std::move(key), prepared->frame, prepared->opaque);
  }
  // The frame is left on the entry before the final generation check, so a restart that arrives
  // now still finds it through left_over_for.
  entry.leave(key.index, placement, prepared);
  if (moved_on()) return std::nullopt;
  return Result<Prepared>(std::move(prepared));
}

bool is_plain_clip(const model::Clip& clip) {
  // Video and image clips without a node graph take the start_plain_clip/finish_plain_clip path;
  // every other clip does not.
  return (clip.kind == model::ClipKind::Video || clip.kind == model::ClipKind::Image) && !clip_node_graph(clip);
}

asio::awaitable<std::optional<PendingClip>> start_plain_clip(EngineShared& shared, const Generation& generation,
                                                             const ActiveClipEntry& entry, double fps) {
  if (shared.moved_on(generation.sequence)) co_return std::nullopt;
  const model::Clip& clip = *entry.clip;
  const model::MediaAsset* asset = asset_on_disk(shared, *generation.snapshot, model::clip_base(clip));
  if (asset == nullptr) co_return std::nullopt;
  const std::string& path = *asset->path;
  // Decoders are keyed by track as well as asset, so two tracks showing one file each keep their
  // own decoder position.
  const DecoderKey key{*entry.track_id, asset->id};
  std::shared_ptr<DecoderEntry> decoder = co_await decoder_for(shared, generation.sequence, key, path,
                                                               model::clip_base(clip).id);
  if (!decoder) co_return std::nullopt;
  const double seconds = source_seconds(clip, entry.local_frame, fps);
  // Asking for the warmer's decoder is only safe while the warmer stands aside, since the swap
  // relies on its decoder being idle.
  if (shared.pace.warmer_stands_aside(generation.sequence)) {
    const std::int64_t index = source_index(seconds, decoder->rate, decoder->end);
    decoder = nearer_decoder(shared, key, std::move(decoder), index);
  }
  // The frames of forward playback come again only after a seek back: kept in the CPU cache, each
  // would cost a conversion into memory of its own and a copy more, and playback would be slower
  // with the cache than without it. Paused frames (scrubbing) are kept. A loop region's frames come
  // again on the next pass, but only those kept in room left over: a region whose frames do not all
  // fit would otherwise evict each frame before its pass comes back to it, and every pass would pay
  // for keeping frames that are never found.
  const KeepDecoded keep = !generation.start_playing ? KeepDecoded::evicting
                           : generation.fills_region ? KeepDecoded::into_room
                                                     : KeepDecoded::no;
  // The job holds a strong reference to EngineShared (`owner`) and to the decoder, so both outlive
  // this coroutine while the job runs.
  auto job = [asset_id = asset->id, owner = shared.shared_from_this(), sequence = generation.sequence,
              frame = saturating_add(entry.local_frame, model::clip_start_frame(clip)), decoder, seconds,
              placement = clip_placement(entry.transform, *decoder), keep] {
    return engine_prepare_task(asset_id, *owner, sequence, frame, *decoder, seconds, placement, keep);
  };
  // The job's awaitable is returned unawaited; finish_plain_clip awaits it.
  co_return PendingClip{path, decoder, shared.runtime.run_blocking(std::move(job))};
}

namespace {

// The value of a finished decode job, or null when there is none to draw: the job did not complete
// (a line unless the generation moved on or the runtime stopped), the generation moved on, or the
// decoder failed (a line naming `path`).
template <class T>
T* decoded_value(EngineShared& shared, std::uint64_t sequence, Result<std::optional<Result<T>>>& finished,
                 const std::string& path) {
  // Outer failure means the job itself did not complete; that is quiet when the generation moved
  // on or the runtime stopped waiting.
  if (!finished) {
    if (!shared.moved_on(sequence) && !Runtime::stopped_waiting(finished.error_value())) {
      std::fprintf(stderr, "engine: video decode task did not complete: %s\n", finished.error().c_str());
    }
    return nullptr;
  }
  if (!finished->has_value()) return nullptr;  // the generation moved on
  // The innermost Result holds either the value or the decoder's or converter's error text.
  Result<T>& result = **finished;
  if (!result) {
    std::fprintf(stderr, "engine: video decode error for %s: %s\n", path.c_str(), result.error().c_str());
    return nullptr;
  }
  return &*result;
}

void record_drawn(EngineShared& shared, const std::string& clip_id, const DrawnState* drawn) {
  if (drawn == nullptr) return;
  std::lock_guard lock(shared.drawn_clips.mutex);
  // insert_or_assign replaces the clip's earlier drawn state, so only the latest upload is
  // recorded.
  shared.drawn_clips.clips.insert_or_assign(clip_id, *drawn);
}

}  // namespace

asio::awaitable<bool> finish_plain_clip(EngineShared& shared, const Generation& generation,
                                        const ActiveClipEntry& entry, PendingClip pending, const DrawnState* drawn) {
  auto finished = co_await std::move(pending.job);
  std::shared_ptr<PreparedFrame>* kept = decoded_value(shared, generation.sequence, finished, pending.path);
  if (kept == nullptr) co_return false;
  const std::string& id = model::clip_base(*entry.clip).id;
  const ClipPlacement placement = clip_placement(entry.transform, *pending.decoder);
  const auto started = std::chrono::steady_clock::now();
  // After a restart the frame stays left on the decoder entry for the next generation.
  bool uploaded = false;
  (void)shared.act_if_current(generation.sequence, EngineShared::Act::upload, [&] {
    PreparedFrame prepared;
    // take_for_upload may refuse, for instance when the left-over frame was already taken, and
    // then nothing is uploaded and false is returned.
    if (!pending.decoder->take_for_upload(*kept, prepared)) return;
    // Any graph visual for the clip is dropped before the plain upload, so the two never coexist
    // for one clip.
    shared.gpu->drop_graph_visual(id);
    if (prepared.staged) {
      shared.gpu->upload_staged_clip_frame(id, std::move(prepared.staged), prepared.width, prepared.height, placement,
                                           prepared.opaque);
    } else {
      shared.gpu->upload_clip_frame(id, *prepared.frame, placement, prepared.opaque);
    }
    record_drawn(shared, id, drawn);
    uploaded = true;
  });
  // Upload time is counted even when nothing was uploaded.
  StageTotals::add(shared.stage_totals.upload_ns, started);
  co_return uploaded;
}

std::string graph_drawn_digest(const model::NodeGraph& graph) {
  auto generated = node_graph_codegen::generate_wgsl(graph);
  // A graph that fails to generate gives an empty digest, so all such graphs compare equal.
  if (!generated.ok()) return {};
  std::string digest = node_graph_codegen::shader_digest(generated.shader->wgsl);
  for (const model::GraphNode& node : graph.nodes) {
    const auto* param = node.kind.get_if<model::NodeKind::InputParameter>();
    if (param == nullptr) continue;
    digest += ' ';
    digest += node.id;
    const model::ParamValue& value = param->default_value;
    for (std::size_t i = 0; i < model::component_count(value.type); ++i) {
      char exact[40];
      // %a prints the exact binary value in hexadecimal, so parameter values that differ by one
      // bit still give different text.
      std::snprintf(exact, sizeof exact, ",%a", value.value[i]);
      digest += exact;
    }
  }
  return digest;
}

asio::awaitable<bool> prepare_clip_sources(EngineShared& shared, const Generation& generation,
                                           const ActiveClipEntry& entry, double fps,
                                           std::optional<CacheCanvas> cache_canvas, const DrawnState* drawn) {
  const model::Clip& clip = *entry.clip;
  if (clip.kind != model::ClipKind::Video && clip.kind != model::ClipKind::Image) co_return false;
  // The cache warmer (cache_canvas set) always uses the general path below, even for plain clips.
  if (!cache_canvas && is_plain_clip(clip)) {
    std::optional<PendingClip> pending = co_await start_plain_clip(shared, generation, entry, fps);
    if (!pending) co_return false;
    co_return co_await finish_plain_clip(shared, generation, entry, std::move(*pending), drawn);
  }
  if (shared.moved_on(generation.sequence)) co_return false;
  const model::ClipBase& base = model::clip_base(clip);
  const EngineSnapshot& snapshot = *generation.snapshot;

  const model::MediaAsset* asset = asset_on_disk(shared, snapshot, base);
  if (asset == nullptr) co_return false;
  const std::string& path = *asset->path;
  const double seconds = source_seconds(clip, entry.local_frame, fps);

  std::shared_ptr<DecoderEntry> decoder =
      co_await decoder_for(shared, generation.sequence, DecoderKey{*entry.track_id, asset->id}, path, base.id);
  if (!decoder) co_return false;

  // Unlike the plain path, this job goes through engine_decode_task, which always keeps the full
  // frame in the CPU cache.
  auto job = [asset_id = asset->id, owner = shared.shared_from_this(), sequence = generation.sequence,
              frame = saturating_add(entry.local_frame, model::clip_start_frame(clip)), decoder,
              seconds] { return engine_decode_task(asset_id, *owner, sequence, frame, *decoder, seconds); };
  auto finished = co_await shared.runtime.run_blocking(std::move(job));
  const SharedFrame* decoded = decoded_value(shared, generation.sequence, finished, path);
  if (decoded == nullptr) co_return false;
  const media::DecodedFrame& frame = **decoded;
  const ClipPlacement placement = clip_placement(entry.transform, *decoder);
  if (cache_canvas) {
    // For the warmer, the answer is whether the upload happened within the current generation.
    co_return shared.act_if_current(generation.sequence, EngineShared::Act::upload, [&] {
      shared.gpu->upload_cache_source(base.id, frame, placement, cache_canvas->width, cache_canvas->height);
    });
  }

  // Only clips with a node graph are left here.
  const std::optional<std::string>& graph_id = clip_node_graph(clip);

  // graph_id holds a value here: the clip is a video or image, has no cache canvas and is not
  // plain, so it has a graph.
  const model::NodeGraph* graph = find_node_graph(snapshot.node_graphs, *graph_id);
  if (graph == nullptr) {
    std::fprintf(stderr, "engine: clip %s references unknown node graph %s\n", base.id.c_str(), graph_id->c_str());
    co_return false;
  }
  const std::int64_t timeline_frame = saturating_add(entry.local_frame, model::clip_start_frame(clip));
  // The graph's time uniform is seconds in x and the frame number in y; frame 90 at 30 fps gives
  // (3.0, 90).
  const auto time_x = static_cast<float>(static_cast<double>(timeline_frame) / at_least_one(fps));
  const auto time_y = static_cast<float>(timeline_frame);

  TrackAnalyses analyses;
  for (const model::GraphNode& node : graph->nodes) {
    const auto* audio = node.kind.get_if<model::NodeKind::InputAudio>();
    // Each audio track is analysed once per clip, and an input without a track is skipped.
    if (audio == nullptr || audio->track_id.empty() || analyses.contains(audio->track_id)) continue;
    auto source = audio_source_at(snapshot, audio->track_id, timeline_frame, fps);
    if (!source) continue;
    auto analyse = [playback = shared.audio, source = std::move(*source)] { return playback->analyse(source); };
    auto analysed = co_await shared.runtime.run_blocking(std::move(analyse));
    if (!analysed) {
      // A generation that moved on ends the whole preparation; any other incomplete analysis only
      // skips that track.
      if (shared.moved_on(generation.sequence)) co_return false;
      std::fprintf(stderr, "engine: audio analysis task did not complete: %s\n", analysed.error().c_str());
      continue;
    }
    // An empty optional means the playback had no analysis for this source, which is not an error.
    if (!analysed->has_value()) continue;  // no analysis to give
    const Result<AudioAnalysis>& analysis = **analysed;
    if (!analysis) {
      std::fprintf(stderr, "engine: audio analysis failed for track %s: %s\n", audio->track_id.c_str(),
                   analysis.error().c_str());
      continue;
    }
    analyses.emplace(audio->track_id, *analysis);
  }

  std::vector<model::ValidationError> errors;
  if (!shared.act_if_current(generation.sequence, EngineShared::Act::upload, [&] {
        errors = shared.gpu->update_graph_visual(base.id, *graph, frame, placement, time_x, time_y, analyses);
        // The drawn state is recorded only when the graph compiled, within the same generation act
        // as the visual update.
        if (errors.empty()) record_drawn(shared, base.id, drawn);
      })) {
    co_return false;
  }
  // Compile errors come back from update_graph_visual and are reported after the act, outside the
  // generation check.
  if (!errors.empty()) {
    std::fprintf(stderr, "engine: node graph %s failed to compile for clip %s: %s\n", graph_id->c_str(),
                 base.id.c_str(), describe(errors).c_str());
    co_return false;
  }
  co_return true;
}

}  // namespace velto::engine
