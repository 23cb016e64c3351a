// velto-headless with its handlers wired: the surface commands on the real GPU start-up (software
// Vulkan through Mesa's lavapipe, chosen explicitly), and import and thumbnails on the media
// fixtures that tests/media makes in the build folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_files.h"
#include "headless_session.h"
#include "process_runner.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string fixture(const std::string& name) { return std::string(VELTO_MEDIA_FIXTURES) + "/" + name; }

std::size_t png_count(const fs::path& dir) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) count += entry.path().extension() == ".png" ? 1 : 0;
  return count;
}

TEST(HeadlessRealBackend, SurfaceCommandsDrawAndPresent) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir frames;
  std::size_t presented_before = 0;
  {
    HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.path().string(), "--linger", "0"});
    ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));

    struct Case {
      std::string cmd;
      json args;
      json ok;
    };
    // None of them checks its values: a zero or absurd rectangle and a zero canvas are stored.
    const std::vector<Case> cases = {
        {"debug_has_clip_texture", {{"clipId", "never-drawn"}}, false},
        {"clear_preview", json::object(), nullptr},
        {"set_preview_rect", {{"x", 10}, {"y", 20}, {"width", 640}, {"height", 360}}, nullptr},
        {"set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 360}}, nullptr},
        {"set_preview_rect", {{"x", -1e30}, {"y", 1e30}, {"width", 3.4e38}, {"height", -5}}, nullptr},
        {"set_project_size", {{"width", 0}, {"height", 0}}, nullptr},
        {"set_project_size", {{"width", 1920}, {"height", 1080}}, nullptr},
        {"debug_has_clip_texture", {{"clipId", ""}}, false},
    };
    for (const auto& c : cases) {
      const json answer = host.request(c.cmd, c.args);
      ASSERT_TRUE(answer.contains("ok")) << c.cmd << " " << c.args.dump() << " -> " << answer.dump();
      EXPECT_EQ(answer["ok"], c.ok) << c.cmd << " " << c.args.dump();
    }
    EXPECT_EQ(host.finish(), 0);
    // A surface command answers before its frame's hand-over; the host hands every presented
    // frame over before it exits.
    presented_before = png_count(frames.path());
  }
  // The initial render, then one frame for each drawing command of the table.
  EXPECT_GE(presented_before, 7U);
}

// A frames folder that cannot be written: its first frame is reported once, with the system's
// reason, no frame is written after it, and the run ends with a failure. Root, as CI runs the
// suites, may write any folder whose permissions forbid it: the folders here refuse root too.
TEST(HeadlessRealBackend, AFrameThatCannotBeWrittenIsReportedOnceWithItsCauseAndFailsTheRun) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir scratch;
  struct Case {
    const char* what;
    std::string dir;
    std::optional<std::string> limit;  // a process limit set with prlimit
    std::optional<std::string> cause;  // none: whatever the system says
  };
  const std::vector<Case> cases = {
      // sysfs takes no new files (read-only where a container mounts it so).
      {"a folder that takes no files", "/sys", std::nullopt, std::nullopt},
      // Each PNG outgrows the file size limit, as on a disk that fills up.
      {"a disk that is full", (scratch.path() / "full").string(), "--fsize=4096", std::strerror(EFBIG)},
  };
  // A write past the file size limit then fails with EFBIG instead of ending the program with
  // SIGXFSZ: the child takes the ignored signal over.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = scratch.path() / "stderr.log";
    std::vector<std::string> args = {"--backend=real", "--frames", c.dir, "--linger", "0"};
    std::string program = VELTO_HEADLESS_PATH;
    if (c.limit) {
      args.insert(args.begin(), {*c.limit, "--", program});
      program = "/usr/bin/prlimit";
    }
    int exit_code = -1;
    {
      // Its standard error goes to the log; this process's own is restored.
      const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int saved = ::dup(STDERR_FILENO);
      ::dup2(file, STDERR_FILENO);
      HeadlessSession host(program, args);
      ::dup2(saved, STDERR_FILENO);
      ::close(saved);
      ::close(file);
      ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
      // A frame each.
      for (int width = 100; width <= 400; width += 100) {
        EXPECT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", width}, {"height", 100}})["ok"],
                  nullptr);
      }
      exit_code = host.finish();
    }
    EXPECT_EQ(exit_code, 1);
    std::ifstream in(log);
    std::vector<std::string> reports;
    for (std::string line; std::getline(in, line);) {
      if (line.find("cannot write") != std::string::npos) reports.push_back(line);
    }
    ASSERT_EQ(reports.size(), 1U);
    const std::string head = "velto-headless: cannot write " + (fs::path(c.dir) / "frame-1.png").string() + ": ";
    ASSERT_EQ(reports[0].rfind(head, 0), 0U) << reports[0];
    const std::string cause = reports[0].substr(head.size());
    if (c.cause) {
      EXPECT_EQ(cause, *c.cause);
    } else {
      EXPECT_FALSE(cause.empty());
    }
    // Nothing is left behind, not even a part of a frame.
    if (c.limit) {
      EXPECT_TRUE(fs::is_empty(c.dir));
    }
  }
  std::signal(SIGXFSZ, previous);
}

TEST(HeadlessMedia, ImportPathsWalksWithoutLooping) {
  ScratchDir root;
  fs::create_directory(root.path() / "media");
  fs::copy_file(fixture("h264.mkv"), root.path() / "media/clip.mkv");
  fs::copy_file(fixture("tone.wav"), root.path() / "media/tone.WAV");
  fs::create_directory_symlink(root.path(), root.path() / "media/loop");
  fs::create_directory_symlink(root.path() / "media", root.path() / "media/again");

  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=none", "--linger", "0"});
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{(root.path() / "missing.mp4").string()}, {}},
      {{(root.path() / "media").string()}, {"clip", "tone"}},
      {{(root.path() / "media/clip.mkv").string(), (root.path() / "nope").string()}, {"clip"}},
  };
  for (const auto& c : cases) {
    const json answer = host.request("import_paths", {{"paths", c.paths}});
    ASSERT_TRUE(answer.contains("ok") && answer["ok"].is_array()) << answer.dump();
    std::vector<std::string> names;
    for (const json& item : answer["ok"]) names.push_back(item.at("name").get<std::string>());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << json(c.paths).dump();
  }
  EXPECT_EQ(host.finish(), 0);
}

TEST(HeadlessMedia, FilesThatAreNotRegularAnswerAtOnceAndExitDoesNotWait) {
  // A FIFO with a media extension: opening it would wait for a writer that never comes. A dozen
  // such thumbnails would hold every blocking-pool thread, and exit waits for those threads.
  ScratchDir root;
  fs::copy_file(fixture("tone.wav"), root.path() / "a.wav");
  fs::copy_file(fixture("image.png"), root.path() / "z.png");
  const fs::path fifo = root.path() / "fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string input;
  auto send = [&input](int id, const std::string& cmd, const json& args) {
    input += json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
  };
  for (int id = 1; id <= 12; ++id) send(id, "generate_thumbnail", {{"path", fifo.string()}});
  send(13, "import_paths", {{"paths", {root.path().string()}}});
  send(14, "generate_thumbnail", {{"path", fixture("tone.wav")}});

  // Answers come within the linger; a hang ends with the kill signal, so that the test fails
  // instead of waiting for good.
  const ProcessResult run =
      run_process("/usr/bin/timeout",
                  {"-s", "KILL", "30", VELTO_HEADLESS_PATH, "--backend=none", "--linger", "3000"}, input);
  EXPECT_EQ(run.exit_code, 0);
  std::map<int, json> answers;
  std::map<int, std::size_t> answer_lines;
  std::vector<std::pair<std::size_t, json>> events;
  std::istringstream lines(run.out);
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    const json message = json::parse(line);
    if (message.contains("event")) {
      events.emplace_back(number, message);
      continue;
    }
    answers[message.at("id").get<int>()] = message;
    answer_lines[message.at("id").get<int>()] = number;
  }
  ASSERT_EQ(answers.size(), 14u) << run.out;
  for (int id = 1; id <= 12; ++id) {
    EXPECT_EQ(answers[id], (json{{"id", id}, {"err", "not a regular file"}}));
  }
  std::vector<std::string> names;
  for (const json& item : answers[13].at("ok")) names.push_back(item.at("name").get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
  EXPECT_TRUE(answers[14].contains("ok")) << answers[14].dump();
  // The import names the file it could not open, and why, in one event before its answer.
  ASSERT_EQ(events.size(), 1u) << run.out;
  const json files = json::array({{{"path", fifo.string()}, {"reason", "not a regular file"}}});
  EXPECT_EQ(events[0].second, (json{{"event", "import-skipped"}, {"payload", {{"files", files}}}}));
  EXPECT_LT(events[0].first, answer_lines[13]);
}

TEST(HeadlessMedia, GenerateThumbnailAnswersAndRejects) {
  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=none", "--linger", "0"});
  const std::string video = fixture("hd.mp4");

  const json plain = host.request("generate_thumbnail", {{"path", video}});
  ASSERT_TRUE(plain.contains("ok")) << plain.dump();
  EXPECT_EQ(plain["ok"]["width"], 320);
  EXPECT_EQ(plain["ok"]["height"], 180);
  EXPECT_FALSE(plain["ok"]["rgbaBase64"].get<std::string>().empty());
  // Null optional times mean the same as absent ones.
  const json nulls = host.request("generate_thumbnail", {{"path", video}, {"atSeconds", nullptr}, {"durationSeconds", nullptr}});
  EXPECT_EQ(nulls["ok"], plain["ok"]);

  const json audio = host.request("generate_thumbnail", {{"path", fixture("tone.wav")}});
  ASSERT_TRUE(audio.contains("ok")) << audio.dump();
  EXPECT_EQ(audio["ok"]["width"], 320);
  EXPECT_EQ(audio["ok"]["height"], 160);

  for (const std::string& bad : {fixture("does-not-exist.mp4"), fixture("subtitles.srt")}) {
    const json answer = host.request("generate_thumbnail", {{"path", bad}});
    ASSERT_TRUE(answer.contains("err")) << bad << " -> " << answer.dump();
    EXPECT_TRUE(answer["err"].is_string() && !answer["err"].get<std::string>().empty()) << answer.dump();
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
