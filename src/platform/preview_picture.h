#pragma once
// The preview widget beneath the page: a GtkPicture showing the last presented frame. Frames
// arrive on the presenting thread; only the newest one pending is kept, and it is turned into a
// GdkMemoryTexture on the main thread, so the presenting thread never waits for the main thread.

#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/frame_sink.h"

namespace velto {

class PreviewPicture final : public FrameSink, public std::enable_shared_from_this<PreviewPicture> {
 public:
  // Main thread. Keeps a reference to the picture widget.
  static std::shared_ptr<PreviewPicture> create();
  ~PreviewPicture() override;

  GtkWidget* widget() const { return picture_; }

  // Any thread; replaces a frame that has not been shown yet.
  void present_frame(PresentedFrame frame) override;

 private:
  PreviewPicture();
  void show_pending();  // main thread

  GtkWidget* picture_;
  std::mutex mutex_;
  std::optional<PresentedFrame> pending_;
  bool scheduled_ = false;
};

}  // namespace velto
