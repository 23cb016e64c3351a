// The program's own callbacks against a fake shell: the setup hook, the run-event callback and
// the second-instance callback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "main/gpu_window_surface.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "runtime/backend_ready.h"
#include "webgpu/gpu_startup.h"
#include "temp_dir.h"

namespace velto {
namespace {

using testing::TempDir;

// Jobs posted from any thread wait here until the test runs them, as the main loop would.
class QueueMainThread final : public MainThread {
 public:
  void post(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  bool is_current() const override { return true; }
  std::size_t run_all() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    return jobs.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> jobs_;
};

class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override { emitted.emplace_back(event, payload); }
  std::vector<std::pair<std::string, std::string>> emitted;
};

class FakeWindow final : public AppWindow {
 public:
  const std::string& label() const override { return label_; }
  PhysicalSize inner_size() const override { return size; }
  void unminimize() override { calls.push_back("unminimize"); }
  void set_focus() override { calls.push_back("set_focus"); }
  std::shared_ptr<FrameSink> preview() override { return nullptr; }
  std::vector<std::string> calls;
  PhysicalSize size{1280, 800};

 private:
  std::string label_ = "main";
};

class FakeApp final : public AppHandle {
 public:
  const AppConfig& config() const override { return config_; }
  QueueMainThread& main_thread() override { return main_thread_; }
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

// Software Vulkan through Mesa's lavapipe for the GPU start-up, whatever the machine has.
class UseLavapipe {
 public:
  UseLavapipe() { ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1); }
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

// Waits for the backend start-up to settle the flag; bounded so a broken start-up fails the test.
BackendReady::Status settled(const BackendReady& ready) {
  for (int i = 0; i < 6000 && ready.status() == BackendReady::Status::pending; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready.status();
}

TEST(SetupApp, RegistersTheSchemeThenTheReadinessFlagAndStartsTheBackend) {
  TempDir dir;
  ScopedXdg xdg(dir.path());
  UseLavapipe lavapipe;
  FakeApp app;
  app.window_.size = {0, 0};  // not laid out yet when the setup hook runs
  // The start-up tasks use the registries and the fake window: the runtime ends first.
  StateRegistry registry;
  StateRegistry other;
  Runtime runtime;
  ASSERT_TRUE(setup_app(app, {runtime, registry}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/data/applications/com.kestrum.Velto.desktop"));
  auto ready = registry.get<BackendReady>();
  ASSERT_TRUE(ready);
  ASSERT_EQ(settled(*ready), BackendReady::Status::ready) << ready->failure();
  auto gpu = registry.get<GpuState>();
  ASSERT_TRUE(gpu);
  EXPECT_EQ(gpu->surface_config().width, 1U);  // the size read at setup, 0 taken as 1
  EXPECT_EQ(gpu->surface_config().height, 1U);

  // The window was laid out meanwhile; its resize came before GpuState existed and found nothing.
  // Once ready, the main thread brings the surface to the window's size of that moment.
  app.window_.size = {640, 360};
  for (int i = 0; i < 6000 && app.main_thread().run_all() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(gpu->surface_config().width, 640U);
  EXPECT_EQ(gpu->surface_config().height, 360U);

  // A flag registered before stays, with its state.
  auto earlier = std::make_shared<BackendReady>();
  other.manage(earlier);
  ASSERT_TRUE(setup_app(app, {runtime, other}));
  EXPECT_EQ(other.get<BackendReady>(), earlier);
}

TEST(GpuWindowSurface, ResizesTheRegisteredGpuStateOnly) {
  UseLavapipe lavapipe;
  StateRegistry registry;
  GpuWindowSurface surface(registry);
  surface.resize_surface(800, 600);  // nothing registered yet: nothing happens
  EXPECT_FALSE(follow_window_size(registry, 800, 600));

  gpu::StartupWindow window;
  window.inner_size = []() -> Result<gpu::WindowSize> { return gpu::WindowSize{320, 200}; };
  window.make_surface = []() -> Result<std::unique_ptr<gpu::OffscreenSurface>> {
    return std::make_unique<gpu::OffscreenSurface>();
  };
  auto started = gpu::start_gpu(window);
  ASSERT_TRUE(started) << started.error();
  registry.manage(*started);
  auto gpu = registry.get<GpuState>();
  const auto presented = gpu->surface().presented_count();

  struct Case {
    std::uint32_t width, height;
    std::uint32_t expect_width, expect_height;
  };
  for (const Case& c : {Case{800, 600, 800, 600}, Case{0, 0, 1, 1}, Case{1023, 1, 1023, 1}}) {
    surface.resize_surface(c.width, c.height);
    EXPECT_EQ(gpu->surface_config().width, c.expect_width);
    EXPECT_EQ(gpu->surface_config().height, c.expect_height);
  }
  EXPECT_EQ(gpu->surface().presented_count(), presented + 3);  // each resize redraws
  // Following the window's size draws only when the size differs.
  EXPECT_TRUE(follow_window_size(registry, 1023, 1));
  EXPECT_EQ(gpu->surface().presented_count(), presented + 3);
  EXPECT_TRUE(follow_window_size(registry, 0, 7));
  EXPECT_EQ(gpu->surface_config().width, 1U);
  EXPECT_EQ(gpu->surface_config().height, 7U);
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
