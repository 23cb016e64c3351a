#pragma once
// A dialog's file filter as GTK's file filter. An extension matches file names that end in a dot
// and the extension in any letter case (VID_0001.MP4 as well as clip.mp4): cameras and phones
// name their files in capitals. The extension "*" matches every file.

#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace velto {

// A new GtkFileFilter named `filter.name`; the caller owns the reference.
GtkFileFilter* new_gtk_file_filter(const FileFilter& filter);

}  // namespace velto
