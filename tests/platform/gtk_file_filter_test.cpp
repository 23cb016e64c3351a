// Which file names the open dialog's filters list: the import dialog's "Media" filter takes the
// names cameras and phones give their files, in capitals, as well as lower-case ones.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/gtk_file_filter.h"

namespace velto {
namespace {

// Whether `filter` lists a file of that name, as the file chooser asks it.
bool lists(GtkFileFilter* filter, const char* name) {
  GFileInfo* info = g_file_info_new();
  g_file_info_set_display_name(info, name);
  g_file_info_set_file_type(info, G_FILE_TYPE_REGULAR);
  const bool listed = gtk_filter_match(GTK_FILTER(filter), info);
  g_object_unref(info);
  return listed;
}

TEST(GtkFileFilter, ListsTheExtensionsInAnyLetterCase) {
  const FileFilter media{"Media", {"mp4", "mov", "mkv", "m4a", "jpg", "jpeg", "png"}};
  GtkFileFilter* filter = new_gtk_file_filter(media);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Media");
  const struct {
    const char* name;
    bool listed;
  } cases[] = {
      {"clip.mp4", true},
      {"VID_0001.MP4", true},
      {"C0001.MP4", true},
      {"IMG_0001.MOV", true},
      {"DSC_0001.JPG", true},
      {"Holiday.Jpeg", true},
      {"voice.M4A", true},
      {"two.dots.mkv", true},
      {"notes.txt", false},
      {"clip.mp4.part", false},
      {"mp4", false},            // the extension without a name before its dot
      {"clipmp4", false},        // no dot
      {"photo.jpgx", false},
      {"image.MP3", false},      // an extension of no filter above
  };
  for (const auto& c : cases) EXPECT_EQ(lists(filter, c.name), c.listed) << c.name;
  g_object_unref(filter);
}

TEST(GtkFileFilter, AnyFileWithTheStar) {
  GtkFileFilter* filter = new_gtk_file_filter({"All files", {"*"}});
  for (const char* name : {"clip.mp4", "README", "VID_0001.MP4", ".hidden"}) EXPECT_TRUE(lists(filter, name)) << name;
  g_object_unref(filter);
}

}  // namespace
}  // namespace velto
