/*
 * Implements the test doubles the header declares: a compositor that logs each request and keeps
 * copies of pixels so a test can tell which picture was presented, and an event sink that parses
 * frame-ready payloads and lets test threads wait on them. Direct and staged uploads fill
 * visual_pixels_ by clip id, and cache-source uploads fill cache_source_pixels_. set_active_clips
 * and present_cached_frame then copy one of these into shown_, with the first clip's pixels
 * standing for the whole picture. The frame cache is a real gpu::FrameCache called outside mutex_,
 * which guards only the log, the pixel maps and the visual sets.
 */
#include "engine_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "model/media_pool.h"
#include "model/node_graph.h"
#include "model/timeline.h"

namespace velto::engine::testing {

using nlohmann::json;

// Records the frame's pixels and width, marks the upload as unstaged, and registers the clip's
// visual.
void RecordingGpu::upload_clip_frame(const std::string& clip_id, const media::DecodedFrame& frame,
                                     const ClipPlacement&, bool known_opaque) {
  std::lock_guard lock(mutex_);
  visual_pixels_[clip_id] = frame.pixels;
  log_.uploads.push_back(clip_id);
  log_.upload_sizes.push_back(frame.width);
  log_.staged.push_back(false);
  log_.opaque.push_back(known_opaque);
  clip_visuals_.insert(clip_id);
}

namespace {

// Upload memory of the frame's own size in a plain vector.
class VectorStagedFrame final : public StagedClipFrame {
 public:
  // Four bytes per pixel with packed rows: 160x120 takes 76800 bytes at a stride of 640.
  VectorStagedFrame(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), pixels_(std::size_t{width} * height * 4) {}
  media::RgbaTarget target() override { return {pixels_.data(), width_, height_, width_ * 4}; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> pixels_;
};

// The pixels of memory this stand-in staged; none without it.
std::vector<std::uint8_t> staged_pixels(const std::unique_ptr<StagedClipFrame>& staged) {
  // Assumes the frame came from stage_clip_frame, which makes a VectorStagedFrame. A null pointer
  // yields empty pixels.
  return staged ? static_cast<const VectorStagedFrame&>(*staged).pixels() : std::vector<std::uint8_t>{};
}

}  // namespace

// on_stage runs even for a zero-sized frame. Such a frame gets no memory, so its later upload
// records empty pixels.
std::unique_ptr<StagedClipFrame> RecordingGpu::stage_clip_frame(std::uint32_t frame_width, std::uint32_t frame_height,
                                                                const ClipPlacement&) {
  if (on_stage) on_stage();
  if (frame_width == 0 || frame_height == 0) return nullptr;
  return std::make_unique<VectorStagedFrame>(frame_width, frame_height);
}

// The height goes unused: the log keeps only widths, and the pixels come from the staged memory.
void RecordingGpu::upload_staged_clip_frame(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                            std::uint32_t frame_width, std::uint32_t, const ClipPlacement&,
                                            bool opaque) {
  std::lock_guard lock(mutex_);
  visual_pixels_[clip_id] = staged_pixels(staged);
  log_.uploads.push_back(clip_id);
  log_.upload_sizes.push_back(frame_width);
  log_.staged.push_back(true);
  log_.opaque.push_back(opaque);
  clip_visuals_.insert(clip_id);
}

// Records the call, its clip:graph id and the two time values, and reports no validation errors.
// The frame's pixels are not kept, so shown() reflects only direct or staged uploads.
std::vector<model::ValidationError> RecordingGpu::update_graph_visual(const std::string& clip_id,
                                                                      const model::NodeGraph& graph,
                                                                      const media::DecodedFrame&, const ClipPlacement&,
                                                                      float time_x, float time_y,
                                                                      const TrackAnalyses&) {
  std::lock_guard lock(mutex_);
  log_.graph_updates.push_back(clip_id + ":" + graph.id);
  log_.last_time_x = time_x;
  log_.last_time_y = time_y;
  graph_visuals_.insert(clip_id);
  return {};
}

void RecordingGpu::drop_graph_visual(const std::string& clip_id) {
  std::lock_guard lock(mutex_);
  // Logged only when a graph visual existed, so repeated drops add one entry.
  if (graph_visuals_.erase(clip_id) > 0) log_.graph_drops.push_back(clip_id);
}

bool RecordingGpu::has_visual(const std::string& clip_id) {
  std::lock_guard lock(mutex_);
  return clip_visuals_.contains(clip_id) || graph_visuals_.contains(clip_id);
}

// With `keep`, the frame is sized from the canvas and the shown size. Over earlier frames, room is
// made below the index; otherwise only free room counts. A spare of that size is reused, and a new
// frame is made only when spares are not required. Then unlisted visuals are dropped, and a kept
// frame is cached with the shown pixels.
void RecordingGpu::set_active_clips(std::vector<std::string> clip_ids, const std::optional<KeepDrawn>& keep) {
  std::shared_ptr<gpu::CachedFrame> kept;
  if (keep) {
    // Zero canvas sides are raised to 1 before sizing.
    const gpu::CachedSize canvas{std::max(keep->canvas_width, 1U), std::max(keep->canvas_height, 1U)};
    const gpu::CachedSize size = gpu::cached_frame_size(canvas, shown_size());
    // Four bytes per pixel in 64 bits: 1920x1080 costs 8294400 bytes.
    const std::uint64_t cost = std::uint64_t{size.width} * size.height * 4U;
    if (keep->over_earlier ? cache_.make_room_below(keep->index, cost, false) : cache_.has_room(cost)) {
      kept = cache_.take_spare(size);
      if (!kept && !keep->into_spare_only) {
        kept = std::make_shared<gpu::CachedFrame>();
        kept->width = size.width;
        kept->height = size.height;
      }
      if (kept) {
        kept->canvas_width = canvas.width;
        kept->canvas_height = canvas.height;
      }
    }
  }
  // Cache work is done before this lock, which covers only the sets, the pixel maps and the log.
  std::lock_guard lock(mutex_);
  const std::set<std::string> listed(clip_ids.begin(), clip_ids.end());
  std::erase_if(clip_visuals_, [&](const std::string& id) { return !listed.contains(id); });
  std::erase_if(graph_visuals_, [&](const std::string& id) { return !listed.contains(id); });
  // Only the first listed clip's pixels count. No clips, or no upload for that clip, leaves the
  // shown picture empty.
  const auto first = clip_ids.empty() ? visual_pixels_.end() : visual_pixels_.find(clip_ids.front());
  shown_ = first == visual_pixels_.end() ? std::vector<std::uint8_t>{} : first->second;
  log_.draws.push_back(std::move(clip_ids));
  if (kept) {
    cache_.insert(keep->index, std::move(kept));
    // This copy lets a later present_cached_frame show exactly what this draw showed.
    cached_pixels_[keep->index] = shown_;
    log_.kept.push_back(keep->index);
  }
}

// The count is what tests compare before and after a push.
void RecordingGpu::clear_cached_frames() {
  cache_.clear();
  std::lock_guard lock(mutex_);
  ++log_.cache_clears;
}

void RecordingGpu::set_cache_budget(std::uint32_t mb) { cache_.set_budget_mb(mb); }

// Both room queries count into room_checks under the lock, then ask the real cache without it.
bool RecordingGpu::cache_has_room(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    ++log_.room_checks;
  }
  return cache_.has_room(bytes);
}

void RecordingGpu::set_shown_size(gpu::CachedSize shown) {
  {
    std::lock_guard lock(mutex_);
    shown_size_ = shown;
  }
  cache_.drop_unshown(shown);
}

gpu::CachedSize RecordingGpu::shown_size() {
  std::lock_guard lock(mutex_);
  return shown_size_;
}

// Sized the same way as set_active_clips and composite_into_cache, so the cost reported matches
// what those calls charge.
std::uint64_t RecordingGpu::cached_frame_cost(std::uint32_t canvas_width, std::uint32_t canvas_height) {
  const gpu::CachedSize size = gpu::cached_frame_size({std::max(canvas_width, 1U), std::max(canvas_height, 1U)}, shown_size());
  return std::uint64_t{size.width} * size.height * 4U;
}

// Looked up with the current shown size, as present_cached_frame does.
bool RecordingGpu::has_cached_frame(std::int64_t index) { return cache_.get(index, shown_size()) != nullptr; }

bool RecordingGpu::make_cached_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below) {
  {
    std::lock_guard lock(mutex_);
    ++log_.room_checks;
  }
  return cache_.make_room_below(index, bytes, keep_half_below);
}

// Only logs the step, so tests can check its order against composites. It waits for nothing.
void RecordingGpu::wait_for_composites() {
  std::lock_guard lock(mutex_);
  log_.composite_steps.emplace_back("wait");
}

void RecordingGpu::retain_cached_range(std::int64_t start, std::int64_t end) { cache_.retain_range(start, end); }

// Kept apart from the clip visuals, so composites and direct draws read different maps.
void RecordingGpu::upload_cache_source(const std::string& clip_id, const media::DecodedFrame& frame,
                                       const ClipPlacement&, std::uint32_t, std::uint32_t) {
  std::lock_guard lock(mutex_);
  cache_source_pixels_[clip_id] = frame.pixels;
  log_.cache_uploads.push_back(clip_id);
}

void RecordingGpu::upload_staged_cache_source(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                              std::uint32_t, std::uint32_t, const ClipPlacement&, bool, std::uint32_t,
                                              std::uint32_t) {
  std::lock_guard lock(mutex_);
  cache_source_pixels_[clip_id] = staged_pixels(staged);
  log_.cache_uploads.push_back(clip_id);
}

// Builds a cache frame at the shown size. If the budget lacks room for its cost, nothing is
// inserted, logged or stored. Otherwise the frame is inserted and the first clip's cache-source
// pixels are stored under the index.
void RecordingGpu::composite_into_cache(std::int64_t index, const std::vector<std::string>& clip_ids,
                                        std::uint32_t canvas_width, std::uint32_t canvas_height) {
  const gpu::CachedSize canvas{std::max(canvas_width, 1U), std::max(canvas_height, 1U)};
  const gpu::CachedSize size = gpu::cached_frame_size(canvas, shown_size());
  auto frame = std::make_shared<gpu::CachedFrame>();
  frame->width = size.width;
  frame->height = size.height;
  frame->canvas_width = canvas.width;
  frame->canvas_height = canvas.height;
  // Unlike set_active_clips, no room is made: a full cache leaves the composite out.
  if (!cache_.has_room(gpu::cached_frame_cost(*frame))) return;
  cache_.insert(index, std::move(frame));
  std::lock_guard lock(mutex_);
  const auto first = clip_ids.empty() ? cache_source_pixels_.end() : cache_source_pixels_.find(clip_ids.front());
  cached_pixels_[index] = first == cache_source_pixels_.end() ? std::vector<std::uint8_t>{} : first->second;
  log_.composites.emplace_back(index, clip_ids);
  log_.composite_steps.emplace_back("composite");
}

// A frame cache_.get does not return gives false and leaves shown_ as it was. A hit replaces
// shown_ with the pixels stored for that index.
bool RecordingGpu::present_cached_frame(std::int64_t index) {
  if (!cache_.get(index, shown_size())) return false;
  std::lock_guard lock(mutex_);
  log_.presented.push_back(index);
  // operator[] yields empty pixels when nothing was recorded for the index.
  shown_ = cached_pixels_[index];
  return true;
}

void RecordingGpu::drop_all_visuals() {
  std::lock_guard lock(mutex_);
  clip_visuals_.clear();
  graph_visuals_.clear();
}

RecordingGpu::Log RecordingGpu::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::uint8_t> RecordingGpu::shown() {
  std::lock_guard lock(mutex_);
  return shown_;
}

// Every event stamps last_, which settle() measures quiet from, but only frame-ready payloads are
// parsed and kept. on_frame runs while mutex_ is held, so it must not call back into the sink.
void RecordingSink::emit(std::string_view event, std::string payload) {
  std::lock_guard lock(mutex_);
  last_ = std::chrono::steady_clock::now();
  if (event == "frame-ready") {
    frames_.push_back(json::parse(payload));
    if (on_frame) on_frame(frames_.back());
  }
  changed_.notify_all();
}

std::vector<json> RecordingSink::frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

// Waits at most 60 s and returns the frames either way, so callers must check the result. The
// predicate form absorbs spurious wakeups.
std::vector<json> RecordingSink::wait_until(const std::function<bool(const std::vector<json>&)>& done) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(frames_); });
  return frames_;
}

std::vector<json> RecordingSink::wait_frames(std::size_t count) {
  return wait_until([count](const std::vector<json>& frames) { return frames.size() >= count; });
}

// Returns once no event has arrived for `quiet`, measured from the later of the call and the last
// event. It polls every 20 ms and gives up after 3000 polls (60 s), returning the frames as they
// stand.
std::vector<json> RecordingSink::settle(std::chrono::milliseconds quiet) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard lock(mutex_);
      if (std::chrono::steady_clock::now() - std::max(last_, start) >= quiet) return frames_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return frames();
}

void RecordingSink::clear() {
  std::lock_guard lock(mutex_);
  frames_.clear();
}

std::string fixture_path(const std::string& name) { return std::string(VELTO_MEDIA_FIXTURES) + "/" + name; }

// A value that fails to read throws with the reader's message, so a malformed test value fails
// loudly instead of leaving a shorter list.
std::vector<model::Timeline> timelines_from(const json& value) {
  std::vector<model::Timeline> out;
  for (const json& item : value) {
    auto timeline = model::read_timeline(item);
    if (!timeline) throw std::runtime_error("test timeline: " + timeline.error());
    out.push_back(std::move(*timeline));
  }
  return out;
}

model::MediaPool pool_from(const json& value) {
  auto pool = model::read_media_pool(value);
  if (!pool) throw std::runtime_error("test pool: " + pool.error());
  return std::move(*pool);
}

std::vector<model::NodeGraph> graphs_from(const json& value) {
  std::vector<model::NodeGraph> out;
  for (const json& item : value) {
    auto graph = model::read_node_graph(item);
    if (!graph) throw std::runtime_error("test graph: " + graph.error());
    out.push_back(std::move(*graph));
  }
  return out;
}

// outPoint is `length`, so with 30 and 100 the timeline's clip covers frames 0 through 99.
json audio_timeline(double fps, std::int64_t length) {
  json clip = {{"type", "audio"}, {"id", "a"},  {"assetId", "x"},        {"name", "a"},
               {"inPoint", 0},    {"outPoint", length}, {"groupId", 0}, {"startFrame", 0}};
  return {{"id", "t"},
          {"name", "T"},
          {"audioTrack", json::array({{{"id", "A1"}, {"name", "A1"}, {"clips", json::array({clip})}}})},
          {"videoTrack", json::array()},
          {"fps", fps},
          {"width", 64},
          {"height", 48}};
}

// Pairs each payload's position with its play state, in arrival order.
std::vector<std::pair<std::int64_t, bool>> positions(const std::vector<json>& frames) {
  std::vector<std::pair<std::int64_t, bool>> out;
  for (const json& f : frames) {
    out.emplace_back(f["playback"]["currentFrame"].get<std::int64_t>(), f["playback"]["isPlaying"].get<bool>());
  }
  return out;
}

}  // namespace velto::engine::testing
