// The headless host's pieces: options, request lines and the PNG frame writer.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/headless/line_output.h"
#include "main/headless/options.h"
#include "main/headless/png_frame_sink.h"
#include "main/headless/request_line.h"

namespace velto::headless {
namespace {

using nlohmann::json;

// Each case lists argument words and the backend, frames folder and linger they must parse to. The
// empty list shows the defaults: backend none, no frames folder and a linger of 1000.
TEST(HeadlessOptions, Forms) {
  struct Case {
    std::vector<std::string> args;
    Backend backend;
    std::string frames;
    std::uint32_t linger;
  };
  const std::vector<Case> cases = {
      {{}, Backend::none, "", 1000},
      {{"--backend=real", "--frames", "/tmp/f", "--linger", "250"}, Backend::real, "/tmp/f", 250},
      {{"--backend", "none", "--frames=/x", "--linger=0"}, Backend::none, "/x", 0},
  };
  for (const auto& c : cases) {
    auto options = parse_options(c.args);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options->backend, c.backend);
    // An absent frames folder compares as the empty string, so the first case checks that no
    // folder is set.
    EXPECT_EQ(options->frames_dir.value_or(""), c.frames);
    EXPECT_EQ(options->linger_ms, c.linger);
  }
  // Refused forms are an unknown backend, a negative or fractional linger, --frames with no value
  // or an empty one, and a bare word that is not an option.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--backend=gpu"}, {"--linger", "-1"}, {"--linger", "1.5"}, {"--frames"}, {"--frames="}, {"extra"}}) {
    EXPECT_FALSE(parse_options(bad).ok()) << bad[0];
  }
}

// The id is an out-parameter that is filled as soon as it is read, so a line that fails later can
// still be answered under its id.
TEST(HeadlessRequestLine, Forms) {
  json id;
  auto full = parse_request_line(R"({"id":"a","cmd":"seek_to","args":{"frame":3}})", id);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->id, "a");
  EXPECT_EQ(full->cmd, "seek_to");
  EXPECT_EQ(full->args, json::parse(R"({"frame":3})"));

  // A bytes payload leaves args unset, unlike a request that only omits the args key.
  auto bytes = parse_request_line(R"({"id":2,"cmd":"import_paths","bytes":true})", id);
  ASSERT_TRUE(bytes.ok());
  EXPECT_FALSE(bytes->args.has_value());

  auto no_args = parse_request_line(R"({"cmd":"start_playback"})", id);
  ASSERT_TRUE(no_args.ok());
  EXPECT_TRUE(no_args->id.is_null());
  // A missing args key gives JSON null inside args rather than an empty optional.
  EXPECT_EQ(no_args->args, json(nullptr));

  // Refused here are a non-string cmd, no cmd at all, a JSON array, cut-off JSON and an empty
  // line.
  for (const char* bad : {R"({"id":4,"cmd":7})", R"({"id":4})", "[1]", "{", ""}) {
    EXPECT_FALSE(parse_request_line(bad, id).ok()) << bad;
  }
  EXPECT_FALSE(parse_request_line(R"({"id":4})", id).ok());
  EXPECT_EQ(id, 4);  // the answer to a bad request still carries its id
}

// read_request_line is given a limit of 8 bytes per line and returns one line per call until
// LineRead::end.
TEST(HeadlessRequestLine, BoundedReader) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;  // "!" stands for a line refused as too long
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"abc", {"abc"}},
      {"abc\n", {"abc"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"12345678\nxy", {"12345678", "xy"}},  // exactly at the limit
      {"123456789\nxy\n", {"!", "xy"}},       // one byte over
      {std::string(100, 'z') + "\nq", {"!", "q"}},
      {std::string(100, 'z'), {"!"}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::vector<std::string> got;
    std::string line;
    // The loop stops only on end, so a refused line is recorded and reading goes on with the next
    // line.
    for (LineRead read; (read = read_request_line(in, line, 8)) != LineRead::end;) {
      got.push_back(read == LineRead::too_long ? "!" : line);
      // A too-long line comes back empty and the rest of it is skipped up to its newline, so
      // 123456789 then xy gives a refusal and then xy, and 100 bytes with no newline give one
      // refusal and then end.
      if (read == LineRead::too_long) {
        EXPECT_TRUE(line.empty());
      }
    }
    EXPECT_EQ(got, c.lines) << c.input.substr(0, 20);
  }
}

// The pixels of a PNG as ImageMagick reads them back, or empty when it is not installed.
std::vector<std::uint8_t> decode_with_imagemagick(const std::filesystem::path& png) {
  // convert writes raw 8-bit RGBA next to the PNG under the name with .rgba appended. Any nonzero
  // status from the shell, such as convert not being found, gives an empty vector that the caller
  // treats as a skip.
  const auto raw = png.string() + ".rgba";
  const std::string command = "convert '" + png.string() + "' -depth 8 'rgba:" + raw + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PngFrameSink, WritesNumberedFramesThatDecodeToThePixels) {
  // The process id in the folder name keeps concurrent runs of this test apart.
  const auto dir = std::filesystem::temp_directory_path() / ("velto-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PngFrameSink sink(dir);

  // 3x2 BGRA with a padded stride of 16 bytes.
  PresentedFrame frame;
  frame.width = 3;
  frame.height = 2;
  // Each row holds 3 pixels of 4 bytes, which is 12 bytes, so a stride of 16 leaves 4 padding
  // bytes per row that must not reach the PNG.
  frame.stride = 16;
  frame.order = PixelOrder::Bgra8;
  frame.own({0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 9,
             1, 2, 3, 4, 10, 20, 30, 128, 0, 0, 0, 0, 9, 9, 9, 9});
  // The expected pixels are the frame's bytes with the first and third byte of each pixel swapped
  // and the padding left out: 3 x 2 x 4 = 24 bytes.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                          3, 2, 1, 4, 30, 20, 10, 128, 0, 0, 0, 0};
  // The same buffer goes in twice, first as Bgra8 and then as Rgba8; the files must be numbered
  // from 1 in the order the frames were presented.
  sink.present_frame(frame);
  frame.order = PixelOrder::Rgba8;
  sink.present_frame(frame);

  ASSERT_TRUE(std::filesystem::exists(dir / "frame-1.png"));
  ASSERT_TRUE(std::filesystem::exists(dir / "frame-2.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "frame-0.png"));
  const auto decoded = decode_with_imagemagick(dir / "frame-1.png");
  // An empty decode means convert could not run, so the folder is removed before skipping instead
  // of being left in the temp directory.
  if (decoded.empty()) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  EXPECT_EQ(decoded, rgba);
  std::filesystem::remove_all(dir);

  PresentedFrame short_frame;
  short_frame.width = 4;
  short_frame.height = 4;
  short_frame.stride = 16;
  short_frame.own(std::vector<std::uint8_t>(10));
  // 4 rows at a stride of 16 need 64 bytes, but only 10 are given, so encoding refuses the frame.
  EXPECT_FALSE(encode_png(short_frame).ok());
}

// A reader watching the folder (a script that picks each frame up as it appears) never finds a
// frame-<n>.png half written: each name appears once, by a rename of a whole file, and is never
// written after. The folder's events tell it, whatever the pace of the writes.
TEST(PngFrameSink, EachFrameAppearsWholeUnderItsName) {
  // The folder is cleared first so that the events and the final file list come only from this
  // run.
  const auto dir = std::filesystem::temp_directory_path() / ("velto-png-whole-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The watch is non-blocking, so the read loop below ends when the queued events run out instead
  // of waiting for more.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Watching creates, writes, closes after writing and renames into the folder covers each way a
  // frame name could appear or change.
  ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);

  // 1920x1080: 8 MB of PNG, written in many pieces.
  PresentedFrame frame;
  frame.width = 1920;
  frame.height = 1080;
  frame.stride = 1920 * 4;
  frame.order = PixelOrder::Rgba8;
  frame.own(std::vector<std::uint8_t>(std::size_t{1920} * 1080 * 4, 200));
  {
    // The sink lives in its own scope, so everything it does, including any work on destruction,
    // is finished before the events are read.
    PngFrameSink sink(dir);
    sink.present_frame(frame);
    sink.present_frame(frame);
  }

  std::vector<std::string> seen;  // "<event> <name>" for each event on a frame's name
  // inotify events are variable-length records, so the buffer is aligned for inotify_event and
  // walked one record at a time.
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof(buffer));
    // With IN_NONBLOCK an empty queue makes read return -1, which ends the loop.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      // Only names starting with frame- are kept, so whatever name the sink writes under before
      // renaming does not appear here.
      if (name.rfind("frame-", 0) == 0) {
        // A rename counts as moved whatever other bits are set. A create or write on a frame name
        // would show up as created or written and break the expected list.
        const char* kind = (event->mask & IN_MOVED_TO) != 0 ? "moved" : (event->mask & IN_CREATE) != 0 ? "created" : "written";
        seen.push_back(std::string(kind) + " " + name);
      }
      // Each record is the fixed header plus len bytes of padded name, so the next record starts
      // right after them.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(seen, (std::vector<std::string>{"moved frame-1.png", "moved frame-2.png"}));
  // Nothing else is left in the folder.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"frame-1.png", "frame-2.png"}));
  // Matching the size of a fresh encode_png of the same frame shows that the renamed file holds
  // the whole encoding.
  EXPECT_EQ(std::filesystem::file_size(dir / "frame-2.png"), encode_png(frame)->size());
  std::filesystem::remove_all(dir);

  // A folder that cannot be written: one line with the system's reason, no file left behind, and
  // no frame tried after it.
  PngFrameSink nowhere(dir / "missing");
  EXPECT_FALSE(nowhere.failed());
  ::testing::internal::CaptureStderr();
  nowhere.present_frame(frame);
  // Once the sink has failed, the second frame must add nothing to standard error.
  nowhere.present_frame(frame);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, "velto-headless: cannot write " + (dir / "missing" / "frame-1.png").string() + ": " +
                       std::strerror(ENOENT) + "\n");
  EXPECT_TRUE(nowhere.failed());
  // The failed write must not recreate even the parent folder.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(LineOutput, AnswerAndEventLinesAndNothingAfterClose) {
  // The output goes to a temporary file, so what LineOutput wrote can be read back after it
  // closes.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto out = std::make_shared<LineOutput>(file);
  // Answers take ok values as already serialized JSON text, while rejections take a JSON value.
  // Ids of any type are echoed unchanged.
  LineResponder(out, json("a")).resolve("null");
  LineResponder(out, json::object({{"k", 1}})).resolve(R"({"width":2,"height":1,"rgbaBase64":""})");
  LineResponder(out, json(3)).reject(json("bad \xff text"));  // invalid UTF-8: replaced, never thrown
  LineResponder(out, json(nullptr)).reject(json::parse(R"([{"nodeId":null,"message":"m"}])"));
  LineEventSink(out).emit("frame-ready", R"({"sequence":4})");
  LineResponder(out, json(5)).reject(json("path \xC3"));  // a cut-off sequence
  // After close, neither the answer nor the event below may write anything, which leaves six
  // lines.
  out->close();
  LineResponder(out, json(6)).resolve("null");
  LineEventSink(out).emit("preview-ended", "null");

  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  std::fclose(file);
  std::vector<json> lines;
  std::size_t start = 0;
  // Each newline-ended piece is parsed as one JSON value; text after the last newline is not read.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  const std::vector<json> expected = {
      json::parse(R"({"id":"a","ok":null})"),
      json::parse(R"({"id":{"k":1},"ok":{"width":2,"height":1,"rgbaBase64":""}})"),
      json::parse(R"({"id":3,"err":"bad \ufffd text"})"),
      json::parse(R"({"id":null,"err":[{"nodeId":null,"message":"m"}]})"),
      json::parse(R"({"event":"frame-ready","payload":{"sequence":4}})"),
      json::parse(R"({"id":5,"err":"path \ufffd"})"),
  };
  EXPECT_EQ(lines, expected);
  // The id comes first on every answer line.
  EXPECT_EQ(text.rfind("{\"id\":\"a\",\"ok\":null}\n", 0), 0u);
}

}  // namespace
}  // namespace velto::headless
