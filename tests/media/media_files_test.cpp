// What every media entry point opens: regular files only, by their whole path, within a time
// limit. A FIFO would block an open for good, so each case that touches one runs under a guard
// that gives the FIFOs a writer (and so an end) when the work has not finished in time, and then
// fails the test instead of hanging it.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "rework/import_paths/import_paths.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"
#include "rework/video/stream_kinds.h"
#include "rework/video/video_decoder.h"
#include "temp_dir.h"

namespace velto::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fixture;
using testing::TempDir;

// Runs `work` and answers whether it ended by itself within 20 s. If not, every FIFO under `root`
// is opened for writing and closed again, over and over, until the work ends.
bool ends_by_itself(const fs::path& root, const std::function<void()>& work) {
  std::future<void> done = std::async(std::launch::async, work);
  if (done.wait_for(20s) == std::future_status::ready) return true;
  while (done.wait_for(100ms) != std::future_status::ready) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_fifo()) continue;
      const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  return false;
}

template <class T>
std::string error_of(const Result<T>& result) {
  return result.ok() ? "(no error)" : result.error();
}

// A folder of media files with things that are no regular files among them, all with media
// extensions: a FIFO, a Unix socket, a link to a device, and a concatenation list that names the
// FIFO (FFmpeg's concat demuxer would open it on its own).
class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fixture("tone.wav"), root_.path() / "a.wav");
    fs::copy_file(fixture("image.png"), root_.path() / "z.png");
    ASSERT_EQ(::mkfifo(path("fifo.mp4").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root_.path() / "device.mp4");
    root_.write("list.mp4", "ffconcat version 1.0\nfile fifo.mp4\n");
    fs::create_directory(root_.path() / "folder.mp4");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = path("socket.mp4");
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
  }

  std::string path(const std::string& name) const { return (root_.path() / name).string(); }

  TempDir root_;
  int socket_ = -1;
};

TEST_F(SpecialFiles, ImportSkipsThemWithTheOpenLineAndGoesOn) {
  std::vector<model::ProbedMedia> media;
  std::string err;
  ASSERT_TRUE(ends_by_itself(root_.path(), [&] {
    ::testing::internal::CaptureStderr();
    media = import_paths({root_.path().string()});
    err = ::testing::internal::GetCapturedStderr();
  })) << "the import hung";
  ASSERT_EQ(media.size(), 2u) << err;
  EXPECT_EQ(media[0].name, "a");
  EXPECT_EQ(media[1].name, "z");
  for (const char* name : {"device.mp4", "fifo.mp4", "socket.mp4"}) {
    EXPECT_NE(err.find("import_paths: cannot open " + path(name) + ": not a regular file\n"),
              std::string::npos) << err;
  }
  EXPECT_NE(err.find("import_paths: cannot open " + path("list.mp4") + ": "), std::string::npos)
      << err;
}

TEST_F(SpecialFiles, EveryOpenRefusesThem) {
  ASSERT_TRUE(ends_by_itself(root_.path(), [&] {
    for (const char* name : {"device.mp4", "fifo.mp4", "socket.mp4", "folder.mp4"}) {
      SCOPED_TRACE(name);
      const std::string file = path(name);
      const std::string refused = "not a regular file";
      EXPECT_EQ(error_of(generate_thumbnail(file, std::nullopt, std::nullopt)), refused);
      EXPECT_EQ(error_of(VideoDecoder::open(file)), refused);
      EXPECT_EQ(error_of(AudioDecoder::open(file)), refused);
      EXPECT_EQ(error_of(probe_stream_kinds(file)), refused);
    }
    // The list opens, but the file it names is not opened for it.
    EXPECT_FALSE(generate_thumbnail(path("list.mp4"), std::nullopt, std::nullopt).ok());
  })) << "an open hung";
}

TEST(MediaPaths, APathHoldingNulNamesNoFile) {
  using namespace std::string_literals;
  const std::string video = fixture("hd.mp4") + "\0nothing"s;
  const std::string sound = fixture("tone.wav") + "\0.x.mp4"s;

  ::testing::internal::CaptureStderr();
  const std::vector<model::ProbedMedia> media = import_paths({sound, video});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(media.empty()) << media.front().path;
  EXPECT_EQ(err, "import_paths: cannot stat " + fixture("tone.wav") + "\\0.x.mp4\n" +
                     "import_paths: cannot stat " + fixture("hd.mp4") + "\\0nothing\n");

  const std::string missing = "No such file or directory";
  EXPECT_EQ(error_of(generate_thumbnail(video, std::nullopt, std::nullopt)), missing);
  EXPECT_EQ(error_of(generate_thumbnail(sound, std::nullopt, std::nullopt)), missing);
  EXPECT_EQ(error_of(VideoDecoder::open(video)), missing);
  EXPECT_EQ(error_of(AudioDecoder::open(sound)), missing);
}

TEST(MediaPaths, PathsAreFilesNotUrls) {
  // FFmpeg would read "pipe:0" from standard input and fetch an http: URL.
  for (const char* url : {"pipe:0", "http://127.0.0.1:9/clip.mp4", "data:,hello"}) {
    EXPECT_EQ(error_of(probe_stream_kinds(url)), "No such file or directory") << url;
  }
}

TEST(MediaTimeLimit, AnOpenThatOutlastsItsLimitEnds) {
  int code = 0;
  FormatPtr in_time = open_input(fixture("h264_bframes.mp4"), &code);
  ASSERT_TRUE(in_time) << ffmpeg_error_text(code);
  FormatPtr late = open_input(fixture("h264_bframes.mp4"), &code, 0ms);
  EXPECT_FALSE(late);
  EXPECT_EQ(ffmpeg_error_text(code), "timed out reading the file");
}

}  // namespace
}  // namespace velto::media
