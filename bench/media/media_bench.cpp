// Media benchmark: sequential 1080p decode to RGBA and random access, each against the ffmpeg
// tool in the same run; import of 200 and 1,000 files on the blocking pool against one thread in
// the same run; thumbnails per file. Run through bench/media/run.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "rework/import_paths/import_paths.h"
#include "rework/import_paths/parallel_import.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace media = velto::media;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg with the given arguments through the shell and returns its wall seconds, which
// include starting the process; any nonzero status ends the whole benchmark with exit code 1.
double run_tool(const std::string& args) {
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin " + args;
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds_since(start);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Rounds p times the last index to the nearest index: with 20 samples, p 0.5 gives 10 (the
  // eleventh smallest), and p 0.95 gives 18.55, cut to 18.
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// Frames per second of our decoder, decoding and converting every frame in order.
double our_sequential_fps(const std::string& file, std::int64_t* frames_out) {
  auto decoder = media::VideoDecoder::open(file);
  if (!decoder) return std::fprintf(stderr, "%s\n", decoder.error().c_str()), 0.0;
  // The clock starts after open, so only decoding and conversion count. The loop ends at the first
  // index get_at cannot return. A failed open or conversion returns 0 fps and leaves frames_out
  // untouched.
  const auto start = Clock::now();
  std::int64_t frames = 0;
  for (;; ++frames) {
    auto frame = decoder->get_at(frames);
    if (!frame) break;
    auto rgba = media::to_decoded_frame(**frame);
    if (!rgba) return std::fprintf(stderr, "%s\n", rgba.error().c_str()), 0.0;
  }
  *frames_out = frames;
  return static_cast<double>(frames) / seconds_since(start);
}

// The machine is shared, so both sides run three times, interleaved, and each keeps its best.
int sequential(const std::string& file) {
  double ours = 0.0, tool = 0.0;
  std::int64_t frames = 0;
  for (int round = 0; round < 3; ++round) {
    ours = std::max(ours, our_sequential_fps(file, &frames));
    const double tool_time =
        run_tool("-threads 1 -i " + file + " -threads 1 -pix_fmt rgba -f null -");
    // The tool's rate uses the frame count our decoder found this round, so both rates divide the
    // same number of pictures.
    tool = std::max(tool, static_cast<double>(frames) / tool_time);
  }
  if (frames == 0) return 1;
  std::printf("sequential 1080p decode to RGBA (best of 3): %lld frames, ours %.1f fps, tool "
              "%.1f fps, ratio %.3f (goal >= 0.95)\n",
              static_cast<long long>(frames), ours, tool, ours / tool);
  return 0;
}

int random_access(const std::string& file) {
  auto decoder = media::VideoDecoder::open(file);
  if (!decoder) return 1;
  // A fixed seed gives the same 20 indices, drawn from frames 0 to 299, on every run.
  std::mt19937 random(8);
  std::uniform_int_distribution<std::int64_t> pick(0, 299);
  std::vector<std::int64_t> indices;
  // Starting 1000 below zero lets the first pick through. Each later pick must lie more than 45
  // frames from the one before it, though a repeat of an earlier index is not excluded.
  std::int64_t last = -1000;
  while (indices.size() < 20) {
    const std::int64_t i = pick(random);
    if (std::llabs(i - last) <= 45) continue;  // far: more than 1.5 s away
    indices.push_back(i);
    last = i;
  }
  std::vector<double> ours, tool;
  for (std::int64_t index : indices) {
    // Our time covers the seek and the RGBA conversion, with one decoder kept open across all 20
    // reads.
    const auto start = Clock::now();
    auto frame = decoder->get_at(index);
    if (!frame) return std::fprintf(stderr, "%s\n", frame.error().c_str()), 1;
    auto rgba = media::to_decoded_frame(**frame);
    ours.push_back(seconds_since(start));
    char at[32];
    // Turns the index into seconds at 30 frames per second for the tool's -ss seek: index 150
    // gives 5.000000.
    std::snprintf(at, sizeof at, "%.6f", static_cast<double>(index) / 30.0);
    tool.push_back(run_tool(std::string("-ss ") + at + " -i " + file +
                            " -frames:v 1 -pix_fmt rgba -f null -"));
  }
  std::printf("random access, 20 far frames: ours p50 %.1f ms p95 %.1f ms; tool p50 %.1f ms "
              "p95 %.1f ms (goal: at or below the tool)\n",
              percentile(ours, 0.5) * 1e3, percentile(ours, 0.95) * 1e3,
              percentile(tool, 0.5) * 1e3, percentile(tool, 0.95) * 1e3);
  return 0;
}

// Milliseconds of one import of `folder`: one thread (import_paths), or the probes spread over the
// runtime's blocking pool as the command runs them (import_paths_in_parallel).
double one_thread_import(const std::string& folder, std::size_t* files) {
  const auto start = Clock::now();
  *files = media::import_paths({folder}).size();
  return seconds_since(start) * 1e3;
}

double parallel_import(velto::Runtime& runtime, const std::string& folder, std::size_t* files) {
  std::promise<std::size_t> found;
  const auto start = Clock::now();
  // This thread waits on the future below until the coroutine sets the file count. A failed import
  // yields 0, which import_speed then reports as a mismatch or an empty import.
  runtime.spawn([&]() -> asio::awaitable<void> {
    std::vector<std::string> paths = {folder};
    auto media_files = co_await media::import_paths_in_parallel(runtime, std::move(paths));
    found.set_value(media_files ? media_files->media.size() : 0);
  });
  *files = found.get_future().get();
  return seconds_since(start) * 1e3;
}

// The machine is shared, so both sides run five times, interleaved, and each keeps its best.
int import_speed(velto::Runtime& runtime, const std::string& folder) {
  // Both start huge, so the first round's times always replace them. Only the file counts of the
  // last round are compared below.
  double one = 1e300, many = 1e300;
  std::size_t files_one = 0, files_many = 0;
  for (int round = 0; round < 5; ++round) {
    one = std::min(one, one_thread_import(folder, &files_one));
    many = std::min(many, parallel_import(runtime, folder, &files_many));
  }
  if (files_one != files_many || files_one == 0) {
    return std::fprintf(stderr, "imports differ: %zu and %zu files\n", files_one, files_many), 1;
  }
  std::printf("import of %zu files (best of 5): one thread %.1f ms, blocking pool of %u threads "
              "%.1f ms, speed-up %.2fx (goal >= 3 on 8 cores)\n",
              files_one, one, velto::Runtime::Options{}.blocking_threads, many, one / many);
  return 0;
}

int thumbnails(const std::string& folder) {
  const auto media_files = media::import_paths({folder});
  std::size_t made = 0;
  const auto thumbs = Clock::now();
  // Takes every fourth imported file, up to 50 thumbnails: a folder of 200 files gives indices 0,
  // 4, ..., 196. The import itself is outside the timing.
  for (std::size_t i = 0; i < media_files.size() && made < 50; i += 4, ++made) {
    auto thumb = media::generate_thumbnail(media_files[i].path, std::nullopt, std::nullopt);
    if (!thumb) return std::fprintf(stderr, "%s\n", thumb.error().c_str()), 1;
  }
  std::printf("thumbnails: %zu files, %.2f ms per file\n", made,
              seconds_since(thumbs) * 1e3 / static_cast<double>(std::max<std::size_t>(made, 1)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: media_bench DATA_DIR\n"), 2;
  const std::string data = argv[1];
  const std::string hd = data + "/hd.mp4";
  // The stages run in order, and the first nonzero code ends the program.
  if (int rc = sequential(hd)) return rc;
  if (int rc = random_access(hd)) return rc;
  {
    // The program's runtime, with its default blocking pool.
    velto::Runtime runtime;
    // One runtime serves both import folders and is destroyed at the end of this block, before the
    // thumbnails run.
    for (const char* folder : {"/import", "/import1000"}) {
      if (int rc = import_speed(runtime, data + folder)) return rc;
    }
  }
  return thumbnails(data + "/import");
}
