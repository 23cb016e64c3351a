#include "rework/engine/cache_warmer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "rework/engine/clip_sources.h"
#include "rework/engine/timeline_eval.h"
#include "rework/video/decoded_frame.h"
#include "runtime/timer.h"

namespace velto::engine {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(150);
constexpr auto kShownPoll = std::chrono::milliseconds(5);
// While a frame loop plays: how often the warmer looks whether the loop leaves it time.
constexpr auto kPacePoll = std::chrono::milliseconds(2);
// Region mode: spans skipped for a node graph between two rests.
constexpr std::size_t kSkipBatch = 256;

bool carries_node_graph(const std::vector<ActiveClipEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const ActiveClipEntry& entry) { return clip_node_graph(*entry.clip).has_value(); });
}

// One clip of the frame being warmed, resolved on the task: what its blocking job decodes and where
// the frame goes.
struct ClipJob {
  std::string clip_id;
  std::string asset_id;
  std::string path;
  std::shared_ptr<DecoderEntry> decoder;
  double seconds = 0.0;
  ClipPlacement placement;
};

// One active clip as the warmer finds it: its job when it can be drawn. Without one, the clip is
// left out of the frame (with the frame loop's "engine: ..." line), and `unopened` tells that its
// file could not be opened: unlike a clip of another kind or one whose asset has no file, such a
// clip may be drawn again without any push (the file comes back), so its frames are not cached.
struct ResolvedClip {
  std::optional<ClipJob> job;
  bool unopened = false;
};

// The clip's asset, its decoder and its source time.
asio::awaitable<ResolvedClip> resolve_clip(EngineShared& shared, const Generation& generation,
                                           const ActiveClipEntry& entry, double fps) {
  const model::Clip& clip = *entry.clip;
  if (clip.kind != model::ClipKind::Video && clip.kind != model::ClipKind::Image) co_return ResolvedClip{};
  const model::ClipBase& base = model::clip_base(clip);
  const model::MediaAsset* asset = asset_on_disk(shared, *generation.snapshot, base);
  if (asset == nullptr) co_return ResolvedClip{};
  const DecoderKey key{*entry.track_id, asset->id};
  auto decoder = co_await warmer_decoder_for(shared, generation.sequence, key, *asset->path, base.id);
  if (!decoder) co_return ResolvedClip{std::nullopt, true};
  ClipPlacement placement = clip_placement(entry.transform, *decoder);
  co_return ResolvedClip{ClipJob{base.id, asset->id, *asset->path, std::move(decoder),
                                 source_seconds(clip, entry.local_frame, fps), placement},
                         false};
}

std::uint64_t saturating_add_u64(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The clips of a frame that can be drawn, resolved in order, and whether a clip's file could not
// be opened.
struct ResolvedClips {
  std::vector<ClipJob> jobs;
  bool unopened = false;
};

asio::awaitable<ResolvedClips> resolve_clips(EngineShared& shared, const Generation& generation,
                                             const std::vector<ActiveClipEntry>& entries, double fps) {
  ResolvedClips resolved;
  for (const ActiveClipEntry& entry : entries) {
    ResolvedClip clip = co_await resolve_clip(shared, generation, entry, fps);
    if (clip.job) resolved.jobs.push_back(std::move(*clip.job));
    resolved.unopened = resolved.unopened || clip.unopened;
  }
  co_return resolved;
}

// One clip's frame as its decode job found it: decoded (system memory), or already converted in
// the CPU frame cache, which the warmer reads but never fills (it keeps the frames the frame loop
// draws itself). Neither when the generation moved on or the decoder failed (reported).
struct DecodedClip {
  std::shared_ptr<AVFrame> decoded;
  SharedFrame converted;
};

// `gives_way`: outside a loop region, where a decoder the warmer stands aside from may be the
// playing loop's by the time the job has it (LoopPace::warmer_aside); the job then decodes nothing.
DecodedClip decode_clip(EngineShared& shared, std::uint64_t sequence, const ClipJob& job, bool gives_way) {
  auto moved_on = [&shared, sequence] { return shared.moved_on(sequence); };
  if (moved_on()) return {};
  const FrameKey key{job.asset_id, source_index(job.seconds, job.decoder->rate, job.decoder->end)};
  if (SharedFrame hit = shared.frame_cache.get(key)) return DecodedClip{nullptr, std::move(hit)};
  if (trace_decodes()) {
    std::fprintf(stderr, "engine: decoding %s frame %lld\n", job.asset_id.c_str(), static_cast<long long>(key.index));
  }
  std::optional<Result<media::FramePtr>> decoded;
  {
    std::lock_guard lock(job.decoder->mutex);
    if (gives_way && shared.pace.warmer_stands_aside(sequence)) return {};
    decoded = job.decoder->decoder.get_at_cancellable(key.index,
                                                      [&shared, sequence] { return shared.decode_cancelled(sequence); });
  }
  if (!decoded) return {};
  if (!*decoded) {
    std::fprintf(stderr, "engine: video decode error for %s: %s\n", job.path.c_str(), decoded->error().c_str());
    return {};
  }
  return DecodedClip{std::shared_ptr<AVFrame>(std::move(**decoded)), nullptr};
}

// Converts a decoded frame into upload memory (or, when there is none, into `buffer`, whose memory
// serves frame after frame) and makes it the clip's cache source. False when there was nothing to
// upload or the conversion failed (reported).
bool upload_clip(EngineShared& shared, std::uint64_t sequence, const ClipJob& job, const DecodedClip& clip,
                 media::DecodedFrame& buffer, CacheCanvas canvas) {
  if (shared.moved_on(sequence)) return false;
  if (clip.converted) {
    return shared.act_if_current(sequence, EngineShared::Act::upload, [&] {
      shared.gpu->upload_cache_source(job.clip_id, *clip.converted, job.placement, canvas.width, canvas.height);
    });
  }
  if (!clip.decoded) return false;
  const AVFrame& frame = *clip.decoded;
  const auto frame_width = static_cast<std::uint32_t>(std::max(frame.width, 0));
  const auto frame_height = static_cast<std::uint32_t>(std::max(frame.height, 0));
  // Straight into upload memory at the size the direct path uploads the clip at, as it does.
  std::unique_ptr<StagedClipFrame> staged = shared.gpu->stage_clip_frame(frame_width, frame_height, job.placement);
  if (staged) {
    const auto converted = media::convert_frame_into(frame, staged->target());
    if (!converted) {
      std::fprintf(stderr, "engine: video decode error for %s: %s\n", job.path.c_str(), converted.error().c_str());
      return false;
    }
    return shared.act_if_current(sequence, EngineShared::Act::upload, [&] {
      shared.gpu->upload_staged_cache_source(job.clip_id, std::move(staged), frame_width, frame_height, job.placement,
                                             *converted, canvas.width, canvas.height);
    });
  }
  buffer.width = static_cast<std::uint32_t>(std::max(frame.width, 0));
  buffer.height = static_cast<std::uint32_t>(std::max(frame.height, 0));
  buffer.pixels.resize(std::size_t{buffer.width} * buffer.height * 4);
  const auto converted = media::convert_frame_into(
      frame, media::RgbaTarget{buffer.pixels.data(), buffer.width, buffer.height, buffer.width * 4});
  if (!converted) {
    std::fprintf(stderr, "engine: video decode error for %s: %s\n", job.path.c_str(), converted.error().c_str());
    return false;
  }
  return shared.act_if_current(sequence, EngineShared::Act::upload, [&] {
    shared.gpu->upload_cache_source(job.clip_id, buffer, job.placement, canvas.width, canvas.height);
  });
}

// The jobs are made outside the coroutine, so their captures are plain copies.
auto decode_job(std::shared_ptr<EngineShared> shared, std::uint64_t sequence, ClipJob job, bool gives_way) {
  return [shared = std::move(shared), sequence, job = std::move(job), gives_way] {
    return decode_clip(*shared, sequence, job, gives_way);
  };
}

auto upload_job(std::shared_ptr<EngineShared> shared, std::uint64_t sequence, ClipJob job, DecodedClip clip,
                std::shared_ptr<media::DecodedFrame> buffer, CacheCanvas canvas) {
  return [shared = std::move(shared), sequence, job = std::move(job), clip = std::move(clip),
          buffer = std::move(buffer), canvas] { return upload_clip(*shared, sequence, job, clip, *buffer, canvas); };
}

// A composite whose generation moved on while it waited for a thread is dropped: the GPU is the
// new generation's first frame's.
auto composite_job(std::shared_ptr<EngineShared> shared, std::uint64_t sequence, std::int64_t index,
                   std::vector<std::string> ids, CacheCanvas canvas) {
  return [shared = std::move(shared), sequence, index, ids = std::move(ids), canvas] {
    (void)shared->act_if_current(sequence, EngineShared::Act::composite,
                                 [&] { shared->gpu->composite_into_cache(index, ids, canvas.width, canvas.height); });
  };
}

auto composites_drawn_job(std::shared_ptr<EngineShared> shared) {
  return [shared = std::move(shared)] { shared->gpu->wait_for_composites(); };
}

// Whether the playing frame loop leaves `need` before its next tick (always while none plays).
// `need` is the time a composite took lately; each look that finds the loop waiting for its tick
// with less time left lowers it by an eighth, so that one slow composite (the first, which builds
// the pipelines) does not keep the warmer out of the loop's spare time for good.
bool loop_leaves(EngineShared& shared, Clock::duration& need) {
  if (shared.pace.leaves(need)) return true;
  if (shared.pace.idle_until.load() != 0) need -= need / 8;
  return false;
}

// Waits until loop_leaves; false when the generation moved on or the task was aborted.
asio::awaitable<bool> wait_for_loop_time(EngineShared& shared, std::uint64_t sequence, Clock::duration& need) {
  while (!loop_leaves(shared, need)) {
    if (shared.moved_on(sequence)) co_return false;
    const bool slept = co_await sleep_for(kPacePoll);
    if (!slept) co_return false;
  }
  const bool live = !shared.moved_on(sequence);
  co_return live;
}

// The decode jobs of one frame's clips, started (each on its own blocking job) before the frame's
// turn came.
struct FrameDecodes {
  std::int64_t frame = 0;
  std::vector<ClipJob> jobs;
  std::vector<asio::awaitable<Result<DecodedClip>>> waits;
};

// Whether decodes started for `started` give the frames `wanted` needs: the same clips, decoders
// and source times (placements may differ; they are applied at upload).
bool decodes_serve(const std::vector<ClipJob>& started, const std::vector<ClipJob>& wanted) {
  const auto same = [](const ClipJob& a, const ClipJob& b) {
    return a.clip_id == b.clip_id && a.decoder == b.decoder &&
           source_index(a.seconds, a.decoder->rate, a.decoder->end) ==
               source_index(b.seconds, b.decoder->rate, b.decoder->end);
  };
  return std::equal(started.begin(), started.end(), wanted.begin(), wanted.end(), same);
}

}  // namespace

std::optional<WarmRegion> warm_region(bool loop_enabled, const std::optional<model::LoopRegion>& region,
                                      std::int64_t end) {
  if (!loop_enabled || !region) return std::nullopt;
  const std::int64_t lo = std::max<std::int64_t>(region->in_frame, 0);
  const std::int64_t hi = std::min(end, region->out_frame);
  if (lo >= hi) return std::nullopt;
  return WarmRegion{lo, hi};
}

bool fills_a_region(const Generation& generation) {
  return warm_region(generation.loop_enabled, generation.loop_region,
                     timeline_end_frame(generation.snapshot->timelines))
      .has_value();
}

void SkippedSpans::add(std::int64_t from, std::int64_t to) {
  if (from >= to) return;
  // The span before that reaches `from`, and every span that starts inside [from, to], join it.
  auto it = spans_.upper_bound(from);
  if (it != spans_.begin()) {
    auto before = std::prev(it);
    if (before->second >= from) {
      from = before->first;
      to = std::max(to, before->second);
      it = spans_.erase(before);
    }
  }
  while (it != spans_.end() && it->first <= to) {
    to = std::max(to, it->second);
    it = spans_.erase(it);
  }
  spans_.emplace(from, to);
}

std::int64_t SkippedSpans::past(std::int64_t frame) const {
  auto it = spans_.upper_bound(frame);
  if (it == spans_.begin()) return frame;
  --it;
  return frame < it->second ? it->second : frame;
}

std::optional<std::int64_t> next_uncached_frame(std::int64_t lo, std::int64_t hi, std::int64_t cursor,
                                                const std::function<bool(std::int64_t)>& is_cached,
                                                const SkippedSpans& skipped) {
  cursor = std::clamp(cursor, lo, std::max(lo, hi));
  const auto first_in = [&](std::int64_t from, std::int64_t to) -> std::optional<std::int64_t> {
    for (std::int64_t f = from; f < to;) {
      if (const std::int64_t after = skipped.past(f); after != f) {
        f = after;
      } else if (!is_cached(f)) {
        return f;
      } else {
        ++f;
      }
    }
    return std::nullopt;
  };
  if (auto found = first_in(cursor, hi)) return found;
  return first_in(lo, cursor);
}

// GCC 12 takes the frames of the awaitables kept in a vector below for a mismatched new and delete
// (both are asio's own frame allocator's).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<void> warm_frame_cache(std::shared_ptr<EngineShared> shared, Generation generation) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty()) co_return;
  const model::Timeline& timeline = snapshot.timelines.front();
  const CacheCanvas canvas{std::max<std::uint32_t>(timeline.width, 1U), std::max<std::uint32_t>(timeline.height, 1U)};
  const std::int64_t end = timeline_end_frame(snapshot.timelines);
  const std::optional<WarmRegion> region = warm_region(generation.loop_enabled, generation.loop_region, end);
  EngineGpu& gpu = *shared->gpu;
  auto live = [&] { return !shared->moved_on(generation.sequence); };

  // The generation's own frame first: a seek's frame decodes with the whole machine, and finds
  // the decoders where it left them.
  while (shared->shown_sequence.load() < generation.sequence) {
    if (!live() || !co_await sleep_for(kShownPoll)) co_return;
  }
  std::int64_t cursor = saturating_add(shared->current_frame->load(), 1);
  // Region mode: the frames skipped for a node graph. They stay skipped for the generation (its
  // timeline does not change), and a search that finds only them and cached frames waits.
  SkippedSpans skipped;
  std::size_t skipped_spans = 0;
  // The clips' conversion buffers, by their place in the frame's clip list: reused frame after
  // frame, each held by one job at a time.
  std::vector<std::shared_ptr<media::DecodedFrame>> buffers;
  std::optional<FrameDecodes> ahead;
  // What a composite took lately (wait_for_loop_time).
  Clock::duration composite_time{};
  std::uint64_t last_cost = 0;
  // Outside a loop region: whether the playing loop has overtaken the warmer (LoopPace::warmer_aside).
  const auto aside = [&] { return !region && shared->pace.warmer_stands_aside(generation.sequence); };
  while (live()) {
    // Overtaken by the playing loop, the warmer would only decode the frames the loop decodes
    // too, on decoders of its own: it waits for the next generation.
    if (aside()) {
      ahead.reset();
      if (!co_await sleep_for(kIdleWait)) co_return;
      continue;
    }
    // A frame is composited at the size the preview shows it now, which the window may change: the
    // frames of the old size are gone then, and the search starts again at the playhead.
    const std::uint64_t cost = gpu.cached_frame_cost(canvas.width, canvas.height);
    if (std::exchange(last_cost, cost) != cost && !region) cursor = saturating_add(shared->current_frame->load(), 1);
    bool room = false;
    if (region) {
      gpu.retain_cached_range(region->lo, region->hi);
      auto next = next_uncached_frame(
          region->lo, region->hi, cursor, [&](std::int64_t f) { return gpu.has_cached_frame(f); }, skipped);
      if (!next) {
        if (!co_await sleep_for(kIdleWait)) co_return;
        continue;
      }
      cursor = *next;
      room = gpu.cache_has_room(cost);
    } else {
      const std::int64_t playhead = shared->current_frame->load();
      if (cursor <= playhead) cursor = saturating_add(playhead, 1);
      // Frames still cached from an earlier generation are current (every push that changes
      // what a frame shows empties the cache), so they are not composited again: a restart such
      // as starting playback would otherwise decode them anew while they are being presented.
      while (cursor < end && gpu.has_cached_frame(cursor)) cursor = saturating_add(cursor, 1);
      if (cursor >= end) {
        if (!co_await sleep_for(kIdleWait)) co_return;
        // Frames may have gone meanwhile (another size shown): the next pass looks from the playhead.
        cursor = saturating_add(playhead, 1);
        continue;
      }
      // The frames behind the playhead (those just played, which a seek back shows again) keep
      // half the budget against the frames ahead; those played longest ago go first.
      room = gpu.make_cached_room_below(playhead, cost, true);
    }
    if (!room) {
      if (!co_await sleep_for(kIdleWait)) co_return;
      continue;
    }
    // While a frame loop plays, a frame's work starts only while the loop waits for its next tick.
    if (!ahead && !loop_leaves(*shared, composite_time)) {
      if (!co_await sleep_for(kPacePoll)) co_return;
      continue;
    }

    const std::vector<ActiveClipEntry> entries = active_clips_at(timeline, cursor, generation.video_track_states);
    // Frames the warmer leaves to the frame loop: those with a node graph, and those with a clip
    // whose file could not be opened (composited without it, they would stay without it once the
    // file is back, since nothing empties the cache then).
    bool pass_over = carries_node_graph(entries);
    std::vector<ClipJob> jobs;
    if (!pass_over) {
      ResolvedClips resolved = co_await resolve_clips(*shared, generation, entries, timeline.fps);
      if (!live()) co_return;
      pass_over = resolved.unopened;
      jobs = std::move(resolved.jobs);
    }
    if (pass_over) {
      // Such a clip may span any number of frames: the cursor goes straight to where the active
      // clips change. A region records the span it passed over, so that its searches step over it,
      // and rests between batches of spans, so that the task always yields. (A file that could not
      // be opened is tried again by the next generation's warmer.)
      const std::int64_t change = next_clip_change(timeline, cursor);
      if (!region) {
        cursor = change;
        continue;
      }
      const std::int64_t span_end = std::min(change, region->hi);
      skipped.add(cursor, span_end);
      cursor = span_end;
      if (++skipped_spans % kSkipBatch == 0 && !co_await sleep_for(kShownPoll)) co_return;
      continue;
    }
    // The clips decode in parallel, one blocking job each; those of this frame may have started
    // while the frame before was converted and composited.
    FrameDecodes decodes;
    if (ahead && ahead->frame == cursor && decodes_serve(ahead->jobs, jobs)) {
      decodes = std::move(*ahead);
    } else {
      for (const ClipJob& job : jobs) {
        decodes.waits.push_back(shared->runtime.run_blocking(decode_job(shared, generation.sequence, job, !region)));
      }
    }
    ahead.reset();
    std::vector<DecodedClip> decoded;
    for (auto& wait : decodes.waits) {
      Result<DecodedClip> done = co_await std::move(wait);
      if (!done && live() && !Runtime::stopped_waiting(done.error_value())) {
        std::fprintf(stderr, "engine: video decode task did not complete: %s\n", done.error().c_str());
      }
      decoded.push_back(done ? std::move(*done) : DecodedClip{});
    }
    if (!live()) co_return;
    if (aside()) continue;

    // The next frame's decodes start now, so that they run while this one converts, uploads and
    // composites. Wasted only when the next turn goes elsewhere (a wrap, a frame cached meanwhile).
    const std::int64_t after = saturating_add(cursor, 1);
    const std::int64_t next = region && after >= region->hi ? region->lo : after;
    if (!shared->pace.playing.load() && next < end && next != cursor && !gpu.has_cached_frame(next) &&
        gpu.cache_has_room(saturating_add_u64(cost, cost))) {
      const std::vector<ActiveClipEntry> next_entries = active_clips_at(timeline, next, generation.video_track_states);
      if (!carries_node_graph(next_entries)) {
        ResolvedClips next_clips = co_await resolve_clips(*shared, generation, next_entries, timeline.fps);
        if (!live()) co_return;
        if (!next_clips.unopened) {
          FrameDecodes started;
          started.frame = next;
          started.jobs = std::move(next_clips.jobs);
          for (const ClipJob& job : started.jobs) {
            started.waits.push_back(shared->runtime.run_blocking(decode_job(shared, generation.sequence, job, !region)));
          }
          ahead = std::move(started);
        }
      }
    }

    while (buffers.size() < jobs.size()) buffers.push_back(std::make_shared<media::DecodedFrame>());
    std::vector<asio::awaitable<Result<bool>>> uploads;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      uploads.push_back(shared->runtime.run_blocking(
          upload_job(shared, generation.sequence, jobs[i], std::move(decoded[i]), buffers[i], canvas)));
    }
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Result<bool> done = co_await std::move(uploads[i]);
      if (done && *done) ids.push_back(jobs[i].clip_id);
    }
    if (!live()) co_return;
    // The composite takes the render lock and the GPU: while a frame loop plays, only when the loop
    // waits for a tick far enough away, so that it never delays the loop's frame.
    if (!co_await wait_for_loop_time(*shared, generation.sequence, composite_time)) co_return;
    // On the blocking pool: the composite returns once the GPU has the work, and first waits there
    // while earlier composites are still being drawn. While a loop plays, the warmer also waits
    // until the GPU has drawn it: the loop's next drawing queues behind it on the same GPU, so its
    // time is the drawing's, not the submission's, and none is left in flight when the loop draws.
    const auto composite_started = Clock::now();
    (void)co_await shared->runtime.run_blocking(
        composite_job(shared, generation.sequence, cursor, std::move(ids), canvas));
    if (shared->pace.playing.load()) {
      (void)co_await shared->runtime.run_blocking(composites_drawn_job(shared));
    }
    composite_time = Clock::now() - composite_started;
    cursor = saturating_add(cursor, 1);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace velto::engine
