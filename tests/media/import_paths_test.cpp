#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "rework/import_paths/import_paths.h"
#include "rework/import_paths/media_names.h"
#include "rework/import_paths/media_walk.h"
#include "model/result_writers.h"
#include "rework/import_paths/parallel_import.h"
#include "rework/import_paths/probe_media.h"
#include "rework/video/video_decoder.h"
#include "runtime/runtime.h"
#include "temp_dir.h"

namespace velto::media {
namespace {

namespace fs = std::filesystem;
using model::MediaType;
using testing::fixture;
using testing::TempDir;

// Paths of the candidates relative to `root`.
std::vector<std::string> walked(const TempDir& root, const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  for (const std::string& p : paths) absolute.push_back((root.path() / p).string());
  std::vector<std::string> out;
  for (const Candidate& c : import_paths_all(absolute)) {
    out.push_back(fs::path(c.path).lexically_relative(root.path()).string());
  }
  return out;
}

// The lines of a standard-error capture that this program writes itself.
std::string our_lines(const std::string& err) {
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("import_paths: ", 0) == 0) out += line + "\n";
  }
  return out;
}

TEST(MediaNames, ExtensionsKindsAndNames) {
  struct Case {
    const char* file;
    std::optional<MediaType> kind;
    const char* name;
  };
  const Case cases[] = {
      {"Clip.MP4", MediaType::Video, "Clip"},
      {"clip.Mp4", MediaType::Video, "clip"},
      {"archive.tar.mp4", MediaType::Video, "archive.tar"},
      {"song.FLAC", MediaType::Audio, "song"},
      {"photo.jpeg", MediaType::Image, "photo"},
      {"x.webm", MediaType::Video, "x"},
      {"clip.mp4.txt", std::nullopt, "clip.mp4"},
      {"README", std::nullopt, "README"},
      {".mp4", std::nullopt, ".mp4"},
      {"trailing.", std::nullopt, "trailing"},
      {"\xff\xfe.mp4", MediaType::Video, "untitled"},
      {"a.m\xc3\xa4", std::nullopt, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto extension = file_extension(c.file);
    EXPECT_EQ(extension ? media_type_for_extension(*extension) : std::nullopt, c.kind);
    EXPECT_EQ(display_name(c.file), c.name);
  }
  // Every imported extension, in any case; near misses are not imported.
  const std::pair<MediaType, std::vector<std::string>> kinds[] = {
      {MediaType::Video, {"mp4", "mov", "mkv", "avi", "m4v", "webm"}},
      {MediaType::Audio, {"mp3", "wav", "aac", "m4a", "ogg", "flac"}},
      {MediaType::Image, {"jpg", "jpeg", "png", "gif", "bmp", "webp"}}};
  for (const auto& [kind, extensions] : kinds) {
    for (const std::string& extension : extensions) {
      std::string upper = extension;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(media_type_for_extension(extension), kind) << extension;
      EXPECT_EQ(media_type_for_extension(upper), kind) << upper;
    }
  }
  for (const char* other : {"mpg", "ts", "tif", "opus", "wma", "mp", "mp44", ""}) {
    EXPECT_EQ(media_type_for_extension(other), std::nullopt) << other;
  }
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));  // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xf0\x9f\x8e\xac"));
}

TEST(MediaWalk, FoldersAreWalkedDepthFirstInCodePointOrder) {
  TempDir root;
  for (const char* f : {"one/b.mp3", "one/A.wav", "one/a.png", "two/b.mp4", "two/d.mp4",
                        "two/c/x.mp4", "two/c/notes.txt", "two/README", "two/.mp4"}) {
    root.write(f);
  }
  EXPECT_EQ(walked(root, {"one"}), (std::vector<std::string>{"one/A.wav", "one/a.png", "one/b.mp3"}));
  EXPECT_EQ(walked(root, {"two"}),
            (std::vector<std::string>{"two/b.mp4", "two/c/x.mp4", "two/d.mp4"}));
  // A folder and then a file inside it: the file comes twice.
  EXPECT_EQ(walked(root, {"one", "one/a.png"}),
            (std::vector<std::string>{"one/A.wav", "one/a.png", "one/b.mp3", "one/a.png"}));
}

TEST(MediaWalk, UnreadablePathsAreSkippedWithALine) {
  TempDir root;
  root.write("ok.mp4");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(walked(root, {"missing.mp4", "ok.mp4"}), (std::vector<std::string>{"ok.mp4"}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "import_paths: cannot stat " + (root.path() / "missing.mp4").string() + "\n");
}

TEST(MediaWalk, LinkLoopsEndAndLinkedFoldersAreFollowed) {
  TempDir root;
  root.write("media/a.mp4");
  root.write("other/b.wav");
  fs::create_directory_symlink(root.path() / "media", root.path() / "media/again");
  fs::create_directory_symlink(root.path(), root.path() / "media/up");
  fs::create_directory_symlink(root.path() / "other", root.path() / "media/side");
  ::testing::internal::CaptureStderr();
  const std::vector<std::string> found = walked(root, {"media"});
  ::testing::internal::GetCapturedStderr();
  // "again" leads back into media and is skipped; "up" leads to the root, which is not being
  // walked, so it is walked once and stops where it meets media again; "side" is followed.
  EXPECT_EQ(found, (std::vector<std::string>{"media/a.mp4", "media/side/b.wav",
                                             "media/up/other/b.wav"}));
}

TEST(ProbeMedia, DescribesEachKindOfFile) {
  struct Case {
    const char* name;
    MediaType kind;
    double duration;
    std::optional<double> fps;
    std::optional<std::uint32_t> width, height;
    bool audio;
  };
  const Case cases[] = {
      {"h264_bframes.mp4", MediaType::Video, 3.0, 25.0, 160, 120, false},
      {"vp9.webm", MediaType::Video, 2.0, 25.0, 160, 120, false},
      {"tone.mp3", MediaType::Audio, 1.0, std::nullopt, std::nullopt, std::nullopt, true},
      {"tone.wav", MediaType::Audio, 1.0, std::nullopt, std::nullopt, std::nullopt, true},
      {"cover.mp3", MediaType::Audio, 1.0, std::nullopt, 64, 48, true},
      {"image.png", MediaType::Image, 0.0, 25.0, 64, 48, false},
      {"h264_bframes.avi", MediaType::Video, 3.0, 25.0, 160, 120, false},
      // Neither the container nor the stream states the duration: the last blocks give it.
      {"no_duration.mka", MediaType::Audio, 1.0, std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<model::ProbedMedia> media = probe_media(Candidate{fixture(c.name), c.kind});
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->path, fixture(c.name));
    EXPECT_EQ(media->name, fs::path(c.name).stem().string());
    EXPECT_EQ(media->kind, c.kind);
    EXPECT_NEAR(media->duration, c.duration, 0.1);
    EXPECT_EQ(media->fps, c.fps);
    EXPECT_EQ(media->width, c.width);
    EXPECT_EQ(media->height, c.height);
    EXPECT_EQ(media->has_audio, c.audio);
    EXPECT_EQ(media->hash.size(), 64u);
  }
}

// 12 s of pictures with sound whose timestamps start late: the duration is the span of the
// pictures and sound from the container's start, the decoders' time 0, however late the file
// starts, and the decoder's picture stream ends there too. Each file's pictures end 12 s after
// their first, which comes up to 22 ms after the container's start (the sound's encoder delay).
// A transport stream keeps the duration FFmpeg measures from its start.
TEST(ProbeMedia, DurationIsTheSpanFromTheContainersStart) {
  struct Case {
    const char* name;
    double span;  // the last picture's end less the container's start
  };
  const Case cases[] = {
      {"offset_0.mp4", 12.0},      {"offset_7.3.mp4", 12.022}, {"offset_3600.mp4", 12.022},
      {"offset_0.mkv", 12.021},    {"offset_7.3.mkv", 12.021}, {"offset_3600.mkv", 12.021},
      {"offset.ts", 12.021333},
      // A Matroska header that holds the content's length (12.021 s) where FFmpeg writes its end.
      {"length_7.3.mkv", 12.021},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<model::ProbedMedia> media = probe_media(Candidate{fixture(c.name), MediaType::Video});
    ASSERT_TRUE(media.has_value());
    EXPECT_NEAR(media->duration, c.span, 0.0005);

    Result<VideoDecoder> decoder = VideoDecoder::open(fixture(c.name));
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    EXPECT_NEAR(decoder->end(), c.span, 0.0005);
    // The last picture is index 299; a frame after the end is past the stream.
    EXPECT_TRUE(decoder->get_at(299).ok());
    Result<FramePtr> past = decoder->get_at(301);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "reached end of stream before frame 301");
  }
}

// Writes `bytes` over the file at `path` in place (its inode kept), then sets its modification
// time back to `modified`, as a tool that rewrites a file and keeps its times does.
void rewrite_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes, const timespec& modified) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

double probed_duration(const std::string& path) {
  const std::optional<model::ProbedMedia> media = probe_media(Candidate{path, MediaType::Video});
  return media ? media->duration : -1.0;
}

// A Matroska file written to a pipe (its end read from its last blocks) is rewritten in place with
// another of the same size whose content ends earlier (its last half given to a Void element), and
// back, each time with the same modification time: each import gives the duration of the file as
// it is then.
TEST(ProbeMedia, AFileRewrittenInPlaceIsProbedAsItIsNow) {
  const std::vector<std::uint8_t> longer = testing::read_bytes(fixture("pipe_7.3.mkv"));
  ASSERT_GT(longer.size(), 1000U);
  static constexpr std::uint8_t kCluster[] = {0x1F, 0x43, 0xB6, 0x75};
  const auto cluster = std::search(longer.begin() + static_cast<std::ptrdiff_t>(longer.size() / 2), longer.end(),
                                   std::begin(kCluster), std::end(kCluster));
  ASSERT_NE(cluster, longer.end());
  std::vector<std::uint8_t> shorter = longer;
  const auto at = static_cast<std::size_t>(cluster - longer.begin());
  std::uint64_t void_size = shorter.size() - at - 9;
  shorter[at] = 0xEC;
  shorter[at + 1] = 0x01;  // an 8-byte size
  for (std::size_t i = 8; i >= 2; --i, void_size >>= 8) shorter[at + i] = static_cast<std::uint8_t>(void_size & 0xFF);
  std::fill(shorter.begin() + static_cast<std::ptrdiff_t>(at + 9), shorter.end(), 0);

  TempDir folder;
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const double longer_span = probed_duration(write("longer.mkv", longer));
  const double shorter_span = probed_duration(write("shorter.mkv", shorter));
  EXPECT_NEAR(longer_span, 12.021, 0.0005);
  EXPECT_GT(shorter_span, 1.0);
  EXPECT_LT(shorter_span, 10.0);

  const std::string path = write("clip.mkv", longer);
  struct stat written {};
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  EXPECT_EQ(probed_duration(path), longer_span);
  rewrite_in_place(path, shorter, written.st_mtim);
  EXPECT_EQ(probed_duration(path), shorter_span);
  rewrite_in_place(path, longer, written.st_mtim);
  EXPECT_EQ(probed_duration(path), longer_span);
  struct stat rewritten {};
  ASSERT_EQ(::stat(path.c_str(), &rewritten), 0);
  EXPECT_EQ(rewritten.st_ino, written.st_ino);
  EXPECT_EQ(rewritten.st_mtim.tv_nsec, written.st_mtim.tv_nsec);
}

// Every descriptor the process may open is taken but `spare` while it lives.
class DescriptorsUsedUp {
 public:
  explicit DescriptorsUsedUp(int spare) {
    (void)::getrlimit(RLIMIT_NOFILE, &limit_);
    rlimit lower = limit_;
    lower.rlim_cur = std::min<rlim_t>(limit_.rlim_cur, 1024);
    (void)::setrlimit(RLIMIT_NOFILE, &lower);
    for (int fd = 0; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
    for (int i = 0; i < spare && !taken_.empty(); ++i) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }
  ~DescriptorsUsedUp() {
    for (const int fd : taken_) ::close(fd);
    (void)::setrlimit(RLIMIT_NOFILE, &limit_);
  }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  rlimit limit_{};
  std::vector<int> taken_;
};

// A Matroska file written to a pipe, imported once while the process had a descriptor for FFmpeg
// but none to read the file's end with: that import knows no duration, the next one (descriptors
// to spare again) reads it.
TEST(ProbeMedia, AnEndThatCouldNotBeReadIsReadAtTheNextImport) {
  TempDir folder;
  const fs::path path = folder.path() / "piped.mkv";
  fs::copy_file(fixture("pipe_0.mkv"), path);
  {
    const DescriptorsUsedUp used_up(1);
    const std::optional<model::ProbedMedia> starved = probe_media(Candidate{path, MediaType::Video});
    ASSERT_TRUE(starved.has_value());
    EXPECT_EQ(starved->duration, 0.0);
  }
  EXPECT_NEAR(probed_duration(path.string()), 12.0, 0.05);
}

TEST(ImportPaths, SkipsWhatCannotBeOpenedAndKeepsOrder) {
  TempDir root;
  fs::copy_file(fixture("tone.wav"), root.path() / "b.wav");
  fs::copy_file(fixture("image.png"), root.path() / "a.PNG");
  fs::copy_file(fixture("text.mp4"), root.path() / "c.mp4");
  fs::copy_file(fixture("empty.mp4"), root.path() / "d.mp4");
  fs::create_directory_symlink(root.path(), root.path() / "loop");
  EXPECT_TRUE(import_paths({}).empty());

  ::testing::internal::CaptureStderr();
  const std::vector<model::ProbedMedia> media =
      import_paths({root.path().string(), (root.path() / "none.mp4").string()});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0].name, "a");
  EXPECT_EQ(media[0].kind, MediaType::Image);
  EXPECT_EQ(media[1].name, "b");
  const std::string invalid = ": Invalid data found when processing input\n";
  EXPECT_NE(err.find("import_paths: cannot open " + (root.path() / "c.mp4").string() + invalid),
            std::string::npos) << err;
  EXPECT_NE(err.find("import_paths: cannot open " + (root.path() / "d.mp4").string() + invalid),
            std::string::npos) << err;
  EXPECT_NE(err.find("import_paths: cannot stat " + (root.path() / "none.mp4").string() + "\n"),
            std::string::npos) << err;
}

TEST(ImportPaths, PathsThatAreNotUtf8AreSkippedNotFatal) {
  TempDir root;
  fs::copy_file(fixture("tone.wav"), root.path() / "ok.wav");
  fs::create_directory(root.path() / "\xff");
  fs::copy_file(fixture("tone.wav"), root.path() / "\xff" / "bad.wav");
  ::testing::internal::CaptureStderr();
  const std::vector<model::ProbedMedia> media = import_paths({root.path().string()});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].name, "ok");
  EXPECT_NE(err.find("not valid UTF-8"), std::string::npos) << err;
}

TEST(ImportPaths, InParallelGivesTheSameAnswerAndLinesInWalkOrder) {
  // Every kind of file, files that cannot be opened and a subfolder, spread through the walk.
  TempDir root;
  const std::vector<std::string> sources = {"tone.wav", "image.png", "h264_bframes.mp4",
                                            "text.mp4", "cover.mp3", "empty.mp4", "vp9.webm"};
  for (std::size_t i = 0; i < 60; ++i) {
    const std::string& source = sources[i % sources.size()];
    const std::string name = std::string(i % 9 == 0 ? "sub/" : "") + "f" + std::to_string(100 + i) +
                             fs::path(source).extension().string();
    fs::create_directories((root.path() / name).parent_path());
    fs::copy_file(fixture(source), root.path() / name);
  }
  const std::vector<std::string> paths = {root.path().string(), (root.path() / "none.mp4").string(),
                                          (root.path() / "f100.wav").string()};

  ::testing::internal::CaptureStderr();
  const std::vector<model::ProbedMedia> one_thread = import_paths(paths);
  const std::string one_thread_lines = ::testing::internal::GetCapturedStderr();

  Runtime runtime;
  auto import_on = [&runtime](std::vector<std::string> list) {
    std::promise<Result<model::ImportOutcome>> answer;
    ::testing::internal::CaptureStderr();
    runtime.spawn([&]() -> asio::awaitable<void> {
      answer.set_value(co_await import_paths_in_parallel(runtime, list));
    });
    Result<model::ImportOutcome> outcome = answer.get_future().get();
    return std::pair(std::move(outcome), ::testing::internal::GetCapturedStderr());
  };
  const auto [parallel, parallel_lines] = import_on(paths);
  ASSERT_TRUE(parallel.ok()) << parallel.error();
  ASSERT_EQ(one_thread.size(), 43u);
  EXPECT_EQ(model::serialize_probed_media_list(parallel->media),
            model::serialize_probed_media_list(one_thread));
  // FFmpeg's own log lines ("moov atom not found") come as the probes run; ours in walk order.
  EXPECT_EQ(our_lines(parallel_lines), our_lines(one_thread_lines));
  // The files that could not be opened are listed too, with the reasons of their lines: every
  // copy of text.mp4 and empty.mp4 (not the missing none.mp4, which the walk never found).
  std::string skipped_lines;
  for (const model::SkippedMedia& file : parallel->skipped) {
    skipped_lines += "import_paths: cannot open " + file.path + ": " + file.reason + "\n";
  }
  EXPECT_EQ(parallel->skipped.size(), 17u);
  std::string open_lines;
  std::istringstream lines(one_thread_lines);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("import_paths: cannot open ", 0) == 0) open_lines += line + "\n";
  }
  EXPECT_EQ(skipped_lines, open_lines);

  const auto [none, no_lines] = import_on({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->media.empty());
  EXPECT_TRUE(none->skipped.empty());
  EXPECT_EQ(no_lines, "");
}

}  // namespace
}  // namespace velto::media
