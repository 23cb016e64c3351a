#include "platform/preview_picture.h"

#include <memory>

namespace velto {

namespace {

// The texture's bytes keep the frame's storage (a mapped read-back buffer) until GTK drops them.
void release_frame_storage(gpointer data) { delete static_cast<std::shared_ptr<const void>*>(data); }

}  // namespace

std::shared_ptr<PreviewPicture> PreviewPicture::create() { return std::shared_ptr<PreviewPicture>(new PreviewPicture()); }

PreviewPicture::PreviewPicture() : picture_(gtk_picture_new()) {
  g_object_ref_sink(picture_);
  gtk_picture_set_can_shrink(GTK_PICTURE(picture_), TRUE);
  // Frames come at the surface's size, which follows the widget's; fill keeps pixel positions.
  gtk_picture_set_content_fit(GTK_PICTURE(picture_), GTK_CONTENT_FIT_FILL);
  gtk_widget_set_hexpand(picture_, TRUE);
  gtk_widget_set_vexpand(picture_, TRUE);
  gtk_widget_set_can_target(picture_, FALSE);
}

PreviewPicture::~PreviewPicture() { g_object_unref(picture_); }

void PreviewPicture::present_frame(PresentedFrame frame) {
  if (frame.width == 0 || frame.height == 0 || frame.stride < frame.width * 4 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.stride) * frame.height) {
    return;  // not a frame the texture can hold; keep showing the previous one
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(frame);
    if (scheduled_) return;
    scheduled_ = true;
  }
  // The idle source holds the sink alive until it has run.
  auto* self = std::make_unique<std::shared_ptr<PreviewPicture>>(shared_from_this()).release();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<PreviewPicture>*>(data))->show_pending();
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<PreviewPicture>*>(data); });
}

void PreviewPicture::show_pending() {
  std::optional<PresentedFrame> frame;
  {
    std::lock_guard lock(mutex_);
    frame.swap(pending_);
    scheduled_ = false;
  }
  if (!frame) return;
  // The texture holds the pixels through the GBytes, which lets go of them with its last reference.
  auto* storage = std::make_unique<std::shared_ptr<const void>>(std::move(frame->storage)).release();
  GBytes* bytes = g_bytes_new_with_free_func(frame->pixels.data(), frame->pixels.size(), release_frame_storage, storage);
  const GdkMemoryFormat format =
      frame->order == PixelOrder::Bgra8 ? GDK_MEMORY_B8G8R8A8 : GDK_MEMORY_R8G8B8A8;
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(frame->width), static_cast<int>(frame->height),
                                               format, bytes, frame->stride);
  g_bytes_unref(bytes);
  gtk_picture_set_paintable(GTK_PICTURE(picture_), GDK_PAINTABLE(texture));
  g_object_unref(texture);
}

}  // namespace velto
