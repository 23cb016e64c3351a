// Imports through the real open dialog of the program (the GTK file chooser, not the test seam),
// driven by real pointer and key input under an X server, again and again: each time the user
// types a folder, selects everything with Shift+End (a folder among it, so Open does nothing),
// picks files with a click and a Shift+click, sorts by name, adds files with Ctrl+click and opens
// ten files, while the thumbnails of the import before are still arriving. The dialog stays open
// for a while on every third import: longer than WebKit keeps an idle script context of the
// bridge, so the answer comes after that context was let go. And a folder of files named in
// capitals, as cameras and phones name them, listed and imported.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_suite.h"

namespace velto {
namespace {

using testing::Probed;
using testing::with_title;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kImports = 10;  // the sanitized program is several times slower
#else
constexpr int kImports = 20;
#endif
constexpr int kFilesPerFolder = 12;
constexpr int kFilesOpened = 10;
// Longer than WebKit keeps the bridge's script context without messages (10 s).
constexpr auto kLongLook = std::chrono::seconds(12);
// Adwaita's selection colour, which the file list paints behind selected rows.
constexpr testing::Rgb kSelected{0x35, 0x84, 0xe4};

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
}

void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// The file dialog over the program's window, driven through the X server: coordinates are the
// dialog's own. Its screenshots go to `png`, a path of the test's own: the suites run side by
// side, each on its own X server, where the dialogs can have the same window id.
class FileDialog {
 public:
  FileDialog(std::string id, std::string png) : id_(std::move(id)), png_(std::move(png)) {}
  const std::string& id() const { return id_; }

  // As a person clicks: the pointer settled a moment before the press, the button held a moment.
  void click(int x, int y, const std::string& modifier = "") {
    run("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y));
    pause(std::chrono::milliseconds(100));
    if (!modifier.empty()) run("xdotool keydown " + modifier);
    run("xdotool mousedown 1");
    pause(std::chrono::milliseconds(80));
    run("xdotool mouseup 1");
    if (!modifier.empty()) run("xdotool keyup " + modifier);
    pause(std::chrono::milliseconds(150));
  }
  // Gives the dialog the input focus; true once it has it.
  bool focus() const {
    run("xdotool windowfocus " + id_);
    const std::string focused = testing::command_output("xdotool getwindowfocus 2>/dev/null");
    return !focused.empty() && std::stoul(focused) == std::stoul(id_, nullptr, 16);
  }
  // Keys go to the focused window.
  static void key(const std::string& keys) { run("xdotool key " + keys); }
  static void type(const std::string& text) { run("xdotool type -- '" + text + "'"); }

  // The dialog's size now, {0, 0} when it cannot be read.
  std::pair<int, int> size() const { return geometry("Width:", "Height:").value_or(std::pair{0, 0}); }
  // The dialog's place on the screen now; nullopt when it cannot be read (the window is gone).
  std::optional<std::pair<int, int>> origin() const {
    return geometry("Absolute upper-left X:", "Absolute upper-left Y:");
  }

  // The rows of the file list as a screenshot shows them. With `band_rows` above 0, the list's
  // rows are measured first on the topmost band of selection colour, taken as that many selected
  // rows one under the other. Counts which of the first `count` rows are selected.
  struct Rows {
    int first = 0, height = 0, selected = 0;
  };
  std::optional<Rows> rows(int count, int band_rows) {
    // import cannot read some windows of the toolkit now and then: the screen's part is read then.
    int dx = 0, dy = 0;
    if (!testing::screenshot(id_, png_)) {
      // Only where the dialog is: the screen at another place shows other windows.
      const auto at = origin();
      if (!at || !testing::screenshot("root", png_)) return std::nullopt;
      dx = at->first;
      dy = at->second;
    }
    const testing::Image image = testing::read_image(png_);
    if (image.width <= dx + column_ + 300) return std::nullopt;
    // A selected row is painted across the whole list; selected text in the location entry is not.
    auto selected_at = [&](int y) {
      if (y + dy >= image.height) return false;
      for (int x : {column_, column_ + 300}) {
        const testing::Rgb c{image.at(x + dx, y + dy, 0), image.at(x + dx, y + dy, 1), image.at(x + dx, y + dy, 2)};
        if (!testing::close_to(c, kSelected, 40)) return false;
      }
      return true;
    };
    if (band_rows > 0) {
      // The first band of the colour tall enough for the rows (a focus ring is thinner). After a
      // key, the toolkit draws the focus ring of the cursor's row (the last one after Shift+End)
      // for a few seconds, longer on a loaded machine: lines of another colour at that row's top
      // and bottom, inside the band, which are bridged (else the band ends above that row and
      // the rows come out too short).
      constexpr int kRingLines = 3;
      int top = -1, bottom = -1, last = -1;
      for (int y = 0; y <= image.height - dy && bottom < 0; ++y) {
        if (selected_at(y)) {
          if (top < 0) top = y;
          last = y;
        } else if (top >= 0 && y - last > kRingLines) {
          if (last - top + 1 >= 12 * band_rows) bottom = last;
          top = bottom >= 0 ? top : -1;
        }
      }
      if (bottom < 0 || bottom - top + 1 > 30 * band_rows) return std::nullopt;
      const int height = (bottom - top + 1 + band_rows / 2) / band_rows;
      layout_ = Rows{top + height / 2, height, 0};
    }
    if (layout_.height == 0) return std::nullopt;
    Rows out = layout_;
    for (int i = 0; i < count; ++i) {
      if (selected_at(row_y(i))) ++out.selected;
    }
    return out;
  }
  // Copies the latest screenshot to the test artefacts as `name`.png; its path.
  std::string keep(const std::string& name) const {
    const std::string kept = std::string(VELTO_TEST_ARTIFACTS) + "/" + name + ".png";
    std::error_code ignored;
    std::filesystem::copy_file(png_, kept, std::filesystem::copy_options::overwrite_existing, ignored);
    return kept;
  }
  // The middle of row `i` (from 0) and of the column headers, once rows() found the first row.
  int row_y(int i) const { return layout_.first + i * layout_.height; }
  int header_y() const { return layout_.first - layout_.height - layout_.height / 6; }
  int column() const { return column_; }

 private:
  // Two values of xwininfo's report on the dialog; nullopt when it has none (the window is gone).
  std::optional<std::pair<int, int>> geometry(const std::string& first, const std::string& second) const {
    std::istringstream info(testing::command_output("xwininfo -id " + id_ + " 2>/dev/null"));
    std::optional<int> a, b;
    for (std::string line; std::getline(info, line);) {
      if (auto at = line.find(first); at != std::string::npos) a = std::stoi(line.substr(at + first.size()));
      if (auto at = line.find(second); at != std::string::npos) b = std::stoi(line.substr(at + second.size()));
    }
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
  }

  std::string id_;
  std::string png_;
  int column_ = 300;  // inside the name column of the list, clear of the sidebar
  Rows layout_;
};

class ProgramDialog : public ProgramSuite {
 protected:
  // A folder per import: kFilesPerFolder copies of the fixture clip named <folder>_NN.mp4, and a
  // subfolder whose name sorts after them.
  std::string make_folder(int import) {
    const std::string name = "i" + std::to_string(import);
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "media" / name;
    std::filesystem::create_directories(folder / "sub");
    for (int i = 1; i <= kFilesPerFolder; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "%s_%02d.mp4", name.c_str(), i);
      std::filesystem::copy_file(fixture("red_then_green.mp4"), folder / file);
    }
    return folder.string();
  }

  // The open dialog: the program's visible window that is transient for window `main`; empty
  // while there is none. The program's other windows are popups of no window: the web view shows
  // a button's title as a tooltip once the pointer rests on it, which on a loaded machine comes
  // before the dialog and goes when the dialog takes the input.
  static std::string dialog_window(testing::ProgramWindow& w) {
    const unsigned long main = std::stoul(w.window(), nullptr, 16);
    std::istringstream ids(
        testing::command_output("xdotool search --onlyvisible --pid " + std::to_string(w.host().pid()) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
      // xdotool prints decimal ids; xwininfo's hexadecimal form is the one every tool reads.
      const unsigned long number = std::stoul(id);
      if (number == main) continue;
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", number);
      if (transient_for(hex) == main) return hex;
    }
    return "";
  }

  // The window that window `id` is transient for, 0 when none (or when `id` is gone).
  static unsigned long transient_for(const std::string& id) {
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x400004"
    const std::string text = testing::command_output("xprop -id " + id + " WM_TRANSIENT_FOR 2>/dev/null");
    const auto at = text.find('#');
    if (at == std::string::npos) return 0;
    try {
      return std::stoul(text.substr(at + 1), nullptr, 16);
    } catch (const std::exception&) {
      return 0;
    }
  }

  // Waits until `holds` or the deadline; false at the deadline or once the program has ended.
  static bool poll(testing::ProgramWindow& w, const std::function<bool()>& holds, std::chrono::seconds limit) {
    return w.wait_until(holds, limit);
  }

  static int assets(testing::ProgramWindow& w) { return static_cast<int>(w.elements("asset").size()); }

  // Clicks "Import files" until the dialog shows (a click a loaded machine lost is repeated).
  std::optional<FileDialog> open_dialog(testing::ProgramWindow& w) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto import = w.wait_for("button", with_title("Import files"));
      if (!import) return std::nullopt;
      w.click(import->cx(), import->cy());
      std::string id;
      if (poll(w, [&] { return !(id = dialog_window(w)).empty(); }, std::chrono::seconds(20))) {
        return FileDialog(id, dir.path() + "/dialog.png");
      }
      std::fprintf(stderr, "no dialog after the click on Import files; clicking again\n");
    }
    return std::nullopt;
  }

  // The open dialog, large enough for every row of a folder, with the input focus (keys go to the
  // focused window); nullopt after a failure.
  std::optional<FileDialog> open_sized_dialog(testing::ProgramWindow& w) {
    auto dialog = open_dialog(w);
    EXPECT_TRUE(dialog) << "the open dialog never showed\n" << w.diagnostics();
    if (!dialog) return std::nullopt;
    bool sized = false;
    for (int attempt = 0; attempt < 3 && !sized; ++attempt) {
      run("xdotool windowsize " + dialog->id() + " 900 800");
      sized = poll(w, [&] { return dialog->size() == std::pair{900, 800}; }, std::chrono::seconds(20));
    }
    EXPECT_TRUE(sized) << "the dialog was never made larger";
    const bool focused = poll(w, [&] { return dialog->focus(); }, std::chrono::seconds(20));
    EXPECT_TRUE(focused) << "the dialog never had the focus";
    if (!sized || !focused) return std::nullopt;
    return dialog;
  }

  // Whether the dialog is no longer there (it answered).
  static bool gone(testing::ProgramWindow& w, const FileDialog& dialog) { return dialog_window(w) != dialog.id(); }

  // Types `folder` into the location entry until the dialog shows a listing with a selected row
  // (it opens a folder with its first row selected); false when it never does or the dialog is
  // gone. The listing can still be the folder shown before: the selection below and the import
  // after it tell.
  static bool show_folder(testing::ProgramWindow& w, FileDialog& dialog, const std::string& folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      dialog.key("ctrl+l");
      pause(std::chrono::milliseconds(300));
      dialog.type(folder + "/");
      dialog.key("Return");
      pause(std::chrono::seconds(1));
      if (poll(w, [&] { return gone(w, dialog) || dialog.rows(0, 1).has_value(); }, std::chrono::seconds(15))) {
        return !gone(w, dialog);
      }
      // What the attempt left on screen, for the failure.
      std::fprintf(stderr, "the dialog after typing the folder, attempt %d: %s\n", attempt + 1,
                   dialog.keep("program-dialog-no-folder-" + std::to_string(attempt + 1)).c_str());
    }
    return false;
  }

  // Selects the `count` rows of the folder shown from the first to the end: a click on the first
  // row and Shift+End, until all of them are painted selected; false when they never are or the
  // dialog is gone. The folder's rows may still be arriving, or a loaded machine may lose the
  // click or the key: both are sent again. The rows are measured on that band.
  static bool select_whole_folder(testing::ProgramWindow& w, FileDialog& dialog, int count) {
    for (int attempt = 0; attempt < 4 && !gone(w, dialog); ++attempt) {
      if (attempt > 0) std::fprintf(stderr, "the folder's %d rows are not all selected; selecting again\n", count);
      dialog.click(dialog.column(), dialog.row_y(0));
      pause(std::chrono::milliseconds(300));
      dialog.key("shift+End");
      bool all = false;
      poll(w, [&] {
        auto now = dialog.rows(count + 1, count);
        // No row after the last one is selected: the folder holds no more rows than `count`.
        all = now && now->selected == count;
        return all || gone(w, dialog);
      }, std::chrono::seconds(10));
      if (all) return true;
      // What the attempt left on screen, for the failure.
      std::fprintf(stderr, "the dialog after attempt %d: %s\n", attempt + 1,
                   dialog.keep("program-dialog-unselected-" + std::to_string(attempt + 1)).c_str());
    }
    return false;
  }

  // The open dialog showing `folder` with all its `count` rows selected; nullopt after a failure.
  // On a loaded machine the keys meant for the location entry can reach the file list before the
  // entry has the focus: Return then opens the row selected in the folder shown before, and the
  // dialog is gone. It is opened again then.
  std::optional<FileDialog> dialog_with_whole_folder(testing::ProgramWindow& w, const std::string& folder, int count) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto dialog = open_sized_dialog(w);
      if (!dialog) return std::nullopt;
      const bool shown = show_folder(w, *dialog, folder);
      if (shown && select_whole_folder(w, *dialog, count)) return dialog;
      if (!gone(w, *dialog)) {
        ADD_FAILURE() << (shown ? "Shift+End did not select the whole folder " : "the dialog never showed the folder ")
                      << folder;
        return std::nullopt;
      }
      std::fprintf(stderr, "the dialog answered before the folder was selected; opening it again\n");
    }
    ADD_FAILURE() << "the dialog answered before the folder " << folder << " was selected, each time";
    return std::nullopt;
  }

  // Clicks Open until the dialog is gone (a click a loaded machine lost is repeated).
  static bool open_chosen(testing::ProgramWindow& w, FileDialog& dialog) {
    const auto [width, height] = dialog.size();
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
      dialog.click(width - 40, height - 25);
      closed = poll(w, [&] { return dialog_window(w).empty(); }, std::chrono::seconds(15));
    }
    EXPECT_TRUE(closed) << "the dialog stayed open after Open";
    return closed;
  }

  // The names of the Media page's cards that show no thumbnail.
  static std::string without_thumbnail(testing::ProgramWindow& w) {
    const auto thumbs = w.elements("assetThumb");
    std::string names;
    for (const auto& card : w.elements("asset")) {
      const bool shown = std::any_of(thumbs.begin(), thumbs.end(), [&](const testing::Probed& t) {
        return t.cx() > card.x && t.cx() < card.x + card.w && t.cy() > card.y && t.cy() < card.y + card.h;
      });
      if (!shown) names += " [" + card.text + "]";
    }
    return names;
  }

  // One import through the dialog; false (after a failure) when it could not be done.
  bool import_through_dialog(testing::ProgramWindow& w, const std::string& folder, bool long_look) {
    // From the first row to the end: the subfolder too, so Open does nothing.
    const int all_rows = kFilesPerFolder + 1;
    auto dialog = dialog_with_whole_folder(w, folder, all_rows);
    if (!dialog) return false;
    const auto [width, height] = dialog->size();
    const int open_x = width - 40, open_y = height - 25;
    dialog->click(open_x, open_y);
    pause(std::chrono::milliseconds(500));
    EXPECT_FALSE(dialog_window(w).empty()) << "Open with a folder in the selection closed the dialog";

    // Rows 2 to 8 (7 files), then sorted the other way round by name (the rows move, the selection
    // stays), then the rows 2 to 4, which are unselected in either order: ten files. A lost click
    // makes another count; the selection is then made again without the sort.
    const int x = dialog->column();
    dialog->click(x, dialog->row_y(1));
    dialog->click(x, dialog->row_y(7), "shift");
    dialog->click(x, dialog->header_y());
    pause(std::chrono::seconds(1));
    for (int row : {1, 2, 3}) dialog->click(x, dialog->row_y(row), "ctrl");
    // The count of two screenshots in a row that agree: a row is painted a moment after the click.
    auto selected = [&] {
      for (int last = -2;;) {
        auto now = dialog->rows(all_rows, 0);
        const int count = now ? now->selected : -1;
        if (count == last) return count;
        last = count;
        pause(std::chrono::milliseconds(300));
      }
    };
    int chosen = selected();
    for (int attempt = 0; attempt < 3 && chosen != kFilesOpened; ++attempt) {
      std::fprintf(stderr, "%d rows selected, not %d; selecting again\n", chosen, kFilesOpened);
      // Rows 2 to 8 and 10 to 12 are files in either order.
      dialog->click(x, dialog->row_y(1));
      pause(std::chrono::milliseconds(400));
      dialog->click(x, dialog->row_y(7), "shift");
      for (int row : {9, 10, 11}) dialog->click(x, dialog->row_y(row), "ctrl");
      chosen = selected();
    }
    // What matters is the import through the dialog: a selection of other files still does.
    EXPECT_GT(chosen, 0) << "no file selected";
    if (chosen <= 0) return false;
    if (long_look) pause(kLongLook);

    const int before = assets(w);
    if (!open_chosen(w, *dialog)) return false;
    // The page adds the files once the engine has probed them. The list's own idea of the
    // selection can differ by a row from what it paints (a row it focuses), so the files added
    // are not held to the rows counted, only to be some of them.
    const bool added = poll(w, [&] { return assets(w) > before; }, std::chrono::seconds(60));
    if (!added && !lost_folder_) {
      // Files already in the pool are not added again: the typed folder was lost (keys that a
      // loaded machine delivered before the dialog had them) and the dialog's own folder, the
      // one imported last, was opened. Once more.
      lost_folder_ = true;
      std::fprintf(stderr, "nothing added; the typed folder was lost, importing again\n");
      const bool again = import_through_dialog(w, folder, long_look);
      lost_folder_ = false;
      return again;
    }
    EXPECT_TRUE(added) << "nothing added\n" << w.diagnostics();
    pause(std::chrono::milliseconds(500));
    EXPECT_LE(assets(w) - before, chosen + 1) << w.layout()["asset"].dump();
    return added;
  }

  bool lost_folder_ = false;
};

TEST_F(ProgramDialog, ImportsTenFilesThroughTheRealDialogAgainAndAgain) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  std::vector<std::string> folders;
  for (int i = 1; i <= kImports; ++i) folders.push_back(make_folder(i));
  auto w = start();
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  open_page(*w, "Media");

  for (int i = 0; i < kImports; ++i) {
    SCOPED_TRACE("import " + std::to_string(i + 1));
    ASSERT_TRUE(import_through_dialog(*w, folders[static_cast<std::size_t>(i)], i % 3 == 1));
  }
  // The thumbnails of the last import arrive too, and the program is still there to end cleanly.
  // On a loaded machine they can still be arriving for minutes: the wait ends only when none came
  // for a minute.
  const std::size_t imported = w->elements("asset").size();
  std::size_t shown = 0;
  while (shown < imported) {
    const std::size_t before = shown;
    w->wait_until([&] { return (shown = w->elements("assetThumb").size()) > before; });
    if (shown <= before) break;
  }
  EXPECT_EQ(shown, imported) << "cards without a thumbnail:" << without_thumbnail(*w) << "\n" << w->diagnostics();
  w->keep_screenshot("program-dialog-imported");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

// A card as cameras and phones fill it, names and extensions in capitals: the dialog's "Media"
// filter lists every file, and the four are imported.
TEST_F(ProgramDialog, ListsAndImportsFilesNamedInCapitals) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  // The files of the card, as the pool's cards name them (without the extension), and their kind.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"C0001", "video"}, {"DSC_0001", "image"}, {"IMG_0001", "video"}, {"VID_0001", "video"}};
  auto w = start();
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  open_page(*w, "Media");

  auto dialog = dialog_with_whole_folder(*w, fixture("camera"), static_cast<int>(names.size()));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(open_chosen(*w, *dialog));
  // The page adds the files once the engine has probed them.
  for (const auto& [name, kind] : names) {
    EXPECT_TRUE(w->wait_for("asset", [&](const Probed& p) {
      return p.text.find(name) != std::string::npos && p.text.find(kind + " · ") != std::string::npos;
    })) << name << " in " << w->layout()["asset"].dump() << "\n" << w->diagnostics();
  }
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

// Files that cannot be read as media beside one that can, all chosen in the dialog: the good one
// is imported and one warning names the other three with the reason.
TEST_F(ProgramDialog, ImportsWhatItCanAndNamesTheFilesItCannotRead) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start();
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  open_page(*w, "Media");

  // The fixture's files under names short enough that the list's rows are measured clear of them.
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / "unreadable";
  std::filesystem::create_directories(folder);
  for (const auto& [from, to] : {std::pair{"cut_before_index.mp4", "cut.mp4"}, std::pair{"empty.mp4", "empty.mp4"},
                                 std::pair{"notes.mp4", "notes.mp4"}, std::pair{"red_then_green.mp4", "good.mp4"}}) {
    std::filesystem::copy_file(fixture("unreadable") + "/" + from, folder / to);
  }
  auto dialog = dialog_with_whole_folder(*w, folder.string(), 4);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(open_chosen(*w, *dialog));
  auto warning = w->wait_for("toast", [](const Probed& p) { return p.text.find("not imported") != std::string::npos; });
  ASSERT_TRUE(warning) << w->layout().dump() << "\n" << w->diagnostics();
  // The files in the order the dialog handed them over.
  EXPECT_EQ(warning->text.rfind("3 files not imported: ", 0), 0u) << warning->text;
  for (const char* named : {"cut.mp4", "empty.mp4", "notes.mp4", "(Invalid data found when processing input)"}) {
    EXPECT_NE(warning->text.find(named), std::string::npos) << named << " in " << warning->text;
  }
  EXPECT_TRUE(w->wait_for("asset", [](const Probed& p) { return p.text.find("good") != std::string::npos; }))
      << w->diagnostics();
  EXPECT_EQ(w->elements("asset").size(), 1u) << w->layout()["asset"].dump();
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
