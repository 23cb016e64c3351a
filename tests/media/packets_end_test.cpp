// The read of a file's end made once per file: callers of one file at once share one read, a file
// that grows or is rewritten is read again, a read that gives no answer is made again, and the
// oldest answers give way to new ones.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "rework/video/packets_end.h"

namespace velto::media {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "velto-packets-end-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name, const std::string& bytes) const {
    const fs::path at = path_ / name;
    std::ofstream(at, std::ios::binary | std::ios::app) << bytes;
    return at.string();
  }

 private:
  fs::path path_;
};

// A read that counts itself and answers `end`, slowly enough for callers to meet inside it.
struct CountedRead {
  std::atomic<int> count{0};
  std::optional<PacketsEnd> operator()(double end) {
    ++count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return PacketsEnd{end, end};
  }
};

std::optional<double> pictures_end(const std::optional<PacketsEnd>& end) {
  return end ? end->pictures : std::nullopt;
}

TEST(PacketsEnd, OneReadPerFileAsItIs) {
  ScratchFolder folder;
  const std::string path = folder.file("a.mkv", "1234");
  CountedRead read;

  // Eight callers at once: one read, one answer for all.
  std::vector<std::thread> callers;
  std::vector<double> answers(8, 0.0);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    callers.emplace_back([&, i] { answers[i] = *read_end_once(path, [&] { return read(7.5); })->pictures; });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(read.count, 1);
  for (const double answer : answers) EXPECT_EQ(answer, 7.5);

  // Asked again: the kept answer.
  EXPECT_EQ(read_end_once(path, [&] { return read(9.0); })->pictures, 7.5);
  EXPECT_EQ(read.count, 1);

  // The file grows (a recording goes on): read again.
  folder.file("a.mkv", "5678");
  EXPECT_EQ(read_end_once(path, [&] { return read(9.0); })->pictures, 9.0);
  EXPECT_EQ(read.count, 2);

  // A file that cannot be examined is read each time.
  const std::string missing = (fs::path(path).parent_path() / "missing.mkv").string();
  (void)read_end_once(missing, [&] { return read(1.0); });
  (void)read_end_once(missing, [&] { return read(1.0); });
  EXPECT_EQ(read.count, 4);
}

// A file rewritten in place (its inode kept) at the same size, its modification time then set back
// as copying tools do, is another file: its end is read again.
TEST(PacketsEnd, AFileRewrittenInPlaceIsReadAgain) {
  ScratchFolder folder;
  const std::string path = folder.file("rewritten.mkv", std::string(100'000, 'a'));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  CountedRead read;
  EXPECT_EQ(read_end_once(path, [&] { return read(12.021); })->pictures, 12.021);

  {
    std::ofstream rewrite(path, std::ios::binary | std::ios::in | std::ios::out);
    rewrite.seekp(100'000 - 10);
    rewrite << "0123456789";
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  EXPECT_EQ(read_end_once(path, [&] { return read(7.421); })->pictures, 7.421);
  EXPECT_EQ(read.count, 2);
  // And that answer is kept in turn.
  EXPECT_EQ(read_end_once(path, [&] { return read(1.0); })->pictures, 7.421);
  EXPECT_EQ(read.count, 2);
}

// A read that gives no answer (the file could not be opened: the process had run out of
// descriptors; memory ran out) is not kept: the next caller reads again, and keeps what it read.
TEST(PacketsEnd, OnlyAnswersAreKept) {
  struct Case {
    const char* name;
    std::function<std::optional<PacketsEnd>()> failing;
  };
  const Case cases[] = {
      {"no answer", [] { return std::optional<PacketsEnd>(); }},
      {"thrown", []() -> std::optional<PacketsEnd> { throw std::runtime_error("out of memory"); }},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(std::string(c.name) + ".mkv", "1234");
    EXPECT_FALSE(read_end_once(path, c.failing).has_value());
    CountedRead read;
    EXPECT_EQ(pictures_end(read_end_once(path, [&] { return read(12.0); })), 12.0);
    EXPECT_EQ(pictures_end(read_end_once(path, [&] { return read(3.0); })), 12.0);
    EXPECT_EQ(read.count, 1);
  }
}

TEST(PacketsEnd, TheOldestAnswerGivesWay) {
  ScratchFolder folder;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i <= kKeptEnds; ++i) paths.push_back(folder.file(std::to_string(i) + ".mkv", "x"));
  int reads = 0;
  const auto read = [&] {
    ++reads;
    return std::optional<PacketsEnd>(PacketsEnd{1.0, 1.0});
  };
  for (const std::string& path : paths) (void)read_end_once(path, read);
  EXPECT_EQ(reads, static_cast<int>(kKeptEnds) + 1);
  // The last kept ones stand; the first gave way to the last.
  (void)read_end_once(paths.back(), read);
  (void)read_end_once(paths[1], read);
  EXPECT_EQ(reads, static_cast<int>(kKeptEnds) + 1);
  (void)read_end_once(paths.front(), read);
  EXPECT_EQ(reads, static_cast<int>(kKeptEnds) + 2);
}

}  // namespace
}  // namespace velto::media
