// The backend start-up task on the runtime: what it registers, the readiness it records, the
// first black frame, and velto-headless's --backend=real hook writing presented frames.

#include "eventually.h"
#include "gpu_test_support.h"
#include "main/headless/png_frame_sink.h"
#include "webgpu/backend_startup.h"
#include "webgpu/headless_backend.h"
#include "rework/engine/engine_state.h"
#include "runtime/ordered_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdlib.h>

namespace velto::gpu {
namespace {

using velto::testing::eventually;

// Runs each posted job at once on the caller's thread and reports that the caller is never the
// main thread.
class NoMainThread final : public MainThread {
 public:
  void post(std::function<void()> job) override { job(); }
  bool is_current() const override { return false; }
};

// Discards every event the start-up emits.
class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

// A fresh runtime and registry per case, with the BackendReady registered before start-up; the
// sink collects the frames the offscreen surface presents.
struct Fixture {
  NoEvents events;
  Runtime runtime;
  StateRegistry registry;
  std::shared_ptr<BackendReady> ready = std::make_shared<BackendReady>();
  std::shared_ptr<testing::CapturingSink> sink = std::make_shared<testing::CapturingSink>();

  Fixture() { registry.manage(ready); }

  // The window reports 4×4, yet the canvas is expected at 1920×1080, so the canvas size does not
  // follow the window.
  StartupWindow window(std::optional<SurfaceCapabilities> caps = std::nullopt) {
    StartupWindow w;
    w.inner_size = []() -> Result<WindowSize> { return WindowSize{4, 4}; };
    w.make_surface = [sink = sink, caps]() -> Result<std::unique_ptr<OffscreenSurface>> {
      auto surface = std::make_unique<OffscreenSurface>(sink);
      // Overrides what the surface reports, which lets a case supply an empty format list.
      if (caps) surface->inject_capabilities(*caps);
      return surface;
    };
    return w;
  }

  // True once readiness leaves pending, whether it ended ready or failed.
  bool settled() const { return ready->status() != BackendReady::Status::pending; }
};

TEST(BackendStartup, RegistersGpuStateDrawsTheFirstFrameThenSetsReady) {
  Fixture f;
  (void)spawn_backend_startup(BackendStartup{f.runtime, f.registry, f.ready, f.window(), f.events});
  ASSERT_TRUE(eventually([&] { return f.settled(); }));
  ASSERT_EQ(f.ready->status(), BackendReady::Status::ready);
  auto state = f.registry.get<GpuState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->canvas_size(), (CanvasSize{1920, 1080}));
  EXPECT_TRUE(f.registry.get<OrderedMutex<EngineState>>());
  ASSERT_TRUE(eventually([&] { return f.sink->count() >= 1; }));
  // The first frame is opaque black.
  EXPECT_EQ(testing::pixel_at(*f.sink->last(), 0, 0), (testing::Rgba{0, 0, 0, 255}));
}

TEST(BackendStartup, FailedStepRegistersNothingAndRecordsTheStep) {
  // One present mode and one alpha mode but no formats, so surface configuration fails on the
  // format.
  SurfaceCapabilities no_format{{}, {WGPUPresentMode_Fifo}, {WGPUCompositeAlphaMode_Opaque}};
  struct Case {
    const char* name;
    std::optional<SurfaceCapabilities> caps;
    StartupOptions options;
    const char* failure_start;
    const char* line_start;  // the step's line on standard error
  };
  // The first case asks for the Metal backend and expects no adapter for it; each case gives the
  // failure's expected start and its line on standard error.
  const Case cases[] = {
      {"no adapter", std::nullopt, {WGPUBackendType_Metal}, "backend start-up failed: adapter: no suitable GPU adapter found",
       "no suitable GPU adapter found"},
      {"empty format list", no_format, {}, "backend start-up failed: surface configuration: surface configuration failed: no format",
       "surface configuration failed: no format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ::testing::internal::CaptureStderr();
    (void)spawn_backend_startup(BackendStartup{f.runtime, f.registry, f.ready, f.window(c.caps), f.events, c.options});
    const bool settled = eventually([&] { return f.settled(); });
    // Capture ends before any ASSERT, because an early return would leave standard error captured.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    EXPECT_EQ(f.ready->status(), BackendReady::Status::failed);
    // rfind at position 0 checks that the failure begins with the expected text.
    EXPECT_EQ(f.ready->failure().rfind(c.failure_start, 0), 0U) << f.ready->failure();
    EXPECT_FALSE(f.registry.get<GpuState>());
    EXPECT_FALSE(f.registry.get<OrderedMutex<EngineState>>());
    EXPECT_EQ(f.sink->count(), 0U);
    EXPECT_NE(err.find(c.line_start), std::string::npos) << err;
  }
}

TEST(HeadlessBackend, WritesEachPresentedFrameAsNumberedPng) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velto-frames-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern then names the new
  // directory.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  {
    Runtime runtime;
    StateRegistry registry;
    NoMainThread main_thread;
    NoEvents events;
    auto ready = std::make_shared<BackendReady>();
    registry.manage(ready);
    auto frames = std::make_shared<headless::PngFrameSink>(dir);
    // headless_backend_start() returns the start function, which is called here with the context.
    headless_backend_start()(headless::BackendContext{runtime, registry, main_thread, events, ready, frames});
    ASSERT_TRUE(eventually([&] { return ready->status() != BackendReady::Status::pending; }));
    ASSERT_EQ(ready->status(), BackendReady::Status::ready);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "frame-1.png"); }));
    auto state = registry.get<GpuState>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surface_config().width, kHeadlessWindowSize.width);
    // Changing the preview rectangle causes a redraw, and that redraw is the second frame written.
    state->set_preview_rect_locked(0, 0, 640, 360);
    // The redraw answers before its hand-over; the frame follows.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(dir / "frame-2.png"); }));
    // Shut down inside the block so the backend's tasks stop before registry, frames and the rest
    // are destroyed, and before the directory is removed.
    runtime.shutdown();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velto::gpu
