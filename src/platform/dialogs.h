#pragma once
// The file and message dialogs the page asks for. Main thread only. Each call answers once
// through `done`, also when the user cancels. GtkDialogs (gtk_dialogs.h) shows them over window
// `main`.

#include <functional>
#include <variant>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, in any letter case; "*" for any
};

struct FileDialogOptions {
  std::string title;
  std::string default_path;  // a folder to start in, or a file path for save
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

// The dialog's options from the page's request: {options: {title, defaultPath, filters:
// [{name, extensions}], multiple, directory}} (or the options object itself). Unknown keys are
// ignored; a key of the wrong type is an error text.
std::variant<FileDialogOptions, std::string> read_file_dialog_options(const nlohmann::json& args);

// Test seam of the open dialog: while the environment variable VELTO_TEST_OPEN_DIALOG is set, the
// open dialog is not shown and answers at once with the variable's value read as JSON: null (a
// cancel), one path, or a list of paths. A list answers a single-choice dialog with its first path
// (null when empty); one path answers a multiple-choice dialog as a list of one. A value of another
// form answers null, and `error` (when given) gets the reason.
inline constexpr const char* kScriptedOpenDialogVariable = "VELTO_TEST_OPEN_DIALOG";
nlohmann::json scripted_open_answer(const std::string& value, bool multiple, std::string* error = nullptr);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // `done` gets null when cancelled, a path string, or (multiple) an array of paths.
  virtual void open(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) = 0;
  virtual void save(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) = 0;
  // `done` gets true once the user has closed it.
  virtual void message(const std::string& title, const std::string& text,
                       std::function<void(nlohmann::json)> done) = 0;
};

}  // namespace velto
