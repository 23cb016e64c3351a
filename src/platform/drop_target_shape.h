#pragma once
// Keeps the window findable as a drop target over its whole area after it grew (X11).

#include <gtk/gtk.h>

namespace velto {

// To be called after each size change of the window that `widget` lies in.
void renew_drop_target_shape(GtkWidget* widget);

}  // namespace velto
