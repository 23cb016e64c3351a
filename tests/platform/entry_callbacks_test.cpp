// The program's own callbacks against a fake shell: the setup hook, the run-event callback and
// the second-instance callback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "runtime/backend_ready.h"
#include "temp_dir.h"

namespace velto {
namespace {

using testing::TempDir;

class QueueMainThread final : public MainThread {
 public:
  void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
  bool is_current() const override { return true; }
  std::vector<std::function<void()>> jobs;
};

class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override { emitted.emplace_back(event, payload); }
  std::vector<std::pair<std::string, std::string>> emitted;
};

class FakeWindow final : public AppWindow {
 public:
  const std::string& label() const override { return label_; }
  PhysicalSize inner_size() const override { return {1280, 800}; }
  void unminimize() override { calls.push_back("unminimize"); }
  void set_focus() override { calls.push_back("set_focus"); }
  std::shared_ptr<FrameSink> preview() override { return nullptr; }
  std::vector<std::string> calls;

 private:
  std::string label_ = "main";
};

class FakeApp final : public AppHandle {
 public:
  const AppConfig& config() const override { return config_; }
  MainThread& main_thread() override { return main_thread_; }
  EventSink& events() override { return events_; }
  DeepLinkState& deep_links() override { return deep_links_; }
  AppWindow* window(std::string_view label) override { return has_window && label == "main" ? &window_ : nullptr; }

  bool has_window = true;
  FakeWindow window_;

 private:
  AppConfig config_ = generate_context();
  QueueMainThread main_thread_;
  RecordingEvents events_;
  DeepLinkState deep_links_;
};

class RecordingSurface final : public WindowSurface {
 public:
  void resize_surface(std::uint32_t width, std::uint32_t height) override { sizes.emplace_back(width, height); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
};

// Points the XDG folders at a temporary tree for one test.
class ScopedXdg {
 public:
  explicit ScopedXdg(const std::string& root) {
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  }
  ~ScopedXdg() {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }
};

TEST(RunEvent, ResizeReachesTheSurfaceWithZeroTakenAsOne) {
  FakeApp app;
  RecordingSurface surface;
  std::ostringstream out;
  const std::pair<PhysicalSize, std::pair<std::uint32_t, std::uint32_t>> cases[] = {
      {{1280, 800}, {1280, 800}}, {{0, 0}, {1, 1}}, {{0, 600}, {1, 600}}, {{960, 0}, {960, 1}}};
  for (const auto& [size, expected] : cases) {
    on_run_event(app, surface, WindowResizedEvent{"main", size}, out);
    EXPECT_EQ(surface.sizes.back(), expected);
  }
  on_run_event(app, surface, ReadyEvent{}, out);
  EXPECT_EQ(surface.sizes.size(), std::size(cases));
  EXPECT_EQ(out.str(), "");
}

TEST(RunEvent, WebviewEventsAreEchoedOnOneLine) {
  FakeApp app;
  RecordingSurface surface;
  std::ostringstream out;
  on_run_event(app, surface, WebviewEvent{"main", "DragDrop(Enter)"}, out);
  EXPECT_EQ(out.str(), "Received event from main: DragDrop(Enter)\n");
  EXPECT_TRUE(surface.sizes.empty());
}

TEST(SecondInstance, BringsWindowMainToTheFront) {
  FakeApp app;
  on_second_instance(app, {"/usr/bin/velto"}, "/home/u");
  EXPECT_EQ(app.window_.calls, (std::vector<std::string>{"unminimize", "set_focus"}));
  app.has_window = false;
  on_second_instance(app, {"/usr/bin/velto"}, "/home/u");  // no window: nothing to do, no crash
}

TEST(SetupApp, RegistersTheSchemeThenTheReadinessFlagAndStartsTheBackend) {
  TempDir dir;
  ScopedXdg xdg(dir.path());
  FakeApp app;
  Runtime runtime;
  StateRegistry registry;
  ASSERT_TRUE(setup_app(app, {runtime, registry}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/data/applications/com.kestrum.Velto.desktop"));
  auto ready = registry.get<BackendReady>();
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status(), BackendReady::Status::ready);  // the stand-in start-up sets it at once

  // A flag registered before stays, with its state.
  StateRegistry other;
  auto earlier = std::make_shared<BackendReady>();
  other.manage(earlier);
  ASSERT_TRUE(setup_app(app, {runtime, other}));
  EXPECT_EQ(other.get<BackendReady>(), earlier);
}

TEST(SetupApp, SchemeErrorEndsTheHookBeforeTheFlag) {
  TempDir dir;
  ScopedXdg xdg(dir.path());
  std::ofstream(dir.path() + "/config") << "not a folder";
  FakeApp app;
  Runtime runtime;
  StateRegistry registry;
  auto result = setup_app(app, {runtime, registry});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("mimeapps.list"), std::string::npos) << result.error();
  EXPECT_FALSE(registry.get<BackendReady>());
}

TEST(SetupApp, MissingWindowIsAnError) {
  TempDir dir;
  ScopedXdg xdg(dir.path());
  FakeApp app;
  app.has_window = false;
  Runtime runtime;
  StateRegistry registry;
  auto result = setup_app(app, {runtime, registry});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "window `main` does not exist");
}

}  // namespace
}  // namespace velto
