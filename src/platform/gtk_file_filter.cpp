#include "platform/gtk_file_filter.h"

namespace velto {

GtkFileFilter* new_gtk_file_filter(const FileFilter& filter) {
  GtkFileFilter* out = gtk_file_filter_new();
  gtk_file_filter_set_name(out, filter.name.c_str());
  for (const auto& ext : filter.extensions) {
    // A pattern is matched case by case; a suffix in any letter case.
    if (ext == "*") {
      gtk_file_filter_add_pattern(out, "*");
    } else {
      gtk_file_filter_add_suffix(out, ext.c_str());
    }
  }
  return out;
}

}  // namespace velto
