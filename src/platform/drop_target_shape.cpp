#include "platform/drop_target_shape.h"

namespace velto {

// GDK's X11 drag and drop finds the window under the pointer through a cache of the screen's
// top-level windows, which outlives a single drag. It reads each window's shape once and reads it
// again only after a ShapeNotify; the X server sends none when a window without a shape of its own
// is resized. So once a drag had run, a drag over the part a resize added (a window made taller:
// everything below its old height) found no window, and the page saw no drag and took no drop.
// Setting an input region and clearing it again sends ShapeNotify and leaves the window as it was.
// With a compositor GTK keeps an input region of its own, renewed on every resize (its shadow):
// the cache learns of that, and this leaves it alone.
void renew_drop_target_shape(GtkWidget* widget) {
  if (gdk_display_is_composited(gtk_widget_get_display(widget))) return;
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr) return;
  const cairo_rectangle_int_t whole{0, 0, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
  cairo_region_t* region = cairo_region_create_rectangle(&whole);
  gdk_surface_set_input_region(surface, region);
  cairo_region_destroy(region);
  gdk_surface_set_input_region(surface, nullptr);
}

}  // namespace velto
