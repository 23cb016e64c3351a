/*
 * Shows GTK native file choosers and message dialogs for the page and reports each outcome as JSON
 * through a completion callback; it also parses the page's dialog options. Each shown dialog
 * carries its callback as heap-owned signal data, which the response handler takes back and frees.
 * An environment variable can replace the open dialog with a scripted answer, and then nothing is
 * shown.
 */
#include "platform/gtk_dialogs.h"
#include "platform/gtk_file_filter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velto {

namespace {

// Created in show_file_dialog and held by the signal connection until the response arrives.
struct PendingDialog {
  GtkNativeDialog* dialog;
  bool multiple;
  std::function<void(nlohmann::json)> done;
};

std::string path_of(GFile* file) {
  char* path = g_file_get_path(file);
  std::string out = path != nullptr ? path : "";
  g_free(path);
  return out;
}

// Answers null on cancel or close, a list of paths when several may be chosen, and one path
// otherwise; a single choice with no file stays null. A file with no local path gives an empty
// string. The dialog's own reference is dropped last.
void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      answer = nlohmann::json::array();
      GListModel* files = gtk_file_chooser_get_files(chooser);
      for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        auto* file = G_FILE(g_list_model_get_item(files, i));
        answer.push_back(path_of(file));
        g_object_unref(file);
      }
      g_object_unref(files);
    } else if (GFile* file = gtk_file_chooser_get_file(chooser); file != nullptr) {
      answer = path_of(file);
      g_object_unref(file);
    }
  }
  pending->done(std::move(answer));
  g_object_unref(dialog);
}

void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options, GtkFileChooserAction action,
                      bool multiple, std::function<void(nlohmann::json)> done) {
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = new_gtk_file_filter(f);
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
  // For a save, a default path that is not an existing folder is preselected as the file; a
  // missing path counts here, since its type query does not report a folder. Any other default
  // opens that folder.
  if (!options.default_path.empty()) {
    GFile* where = g_file_new_for_path(options.default_path.c_str());
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE &&
        g_file_query_file_type(where, G_FILE_QUERY_INFO_NONE, nullptr) != G_FILE_TYPE_DIRECTORY) {
      gtk_file_chooser_set_file(chooser, where, nullptr);
    } else {
      gtk_file_chooser_set_current_folder(chooser, where, nullptr);
    }
    g_object_unref(where);
  }
  auto pending = std::make_unique<PendingDialog>(PendingDialog{GTK_NATIVE_DIALOG(native), multiple, std::move(done)});
  // release hands ownership to the signal data; on_file_response wraps it back in a unique_ptr and
  // frees it.
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void on_message_response(GtkDialog* dialog, int, gpointer data) {
  // Every response answers true, whether from the OK button or from closing the dialog. The dialog
  // is destroyed before the callback runs.
  std::unique_ptr<std::function<void(nlohmann::json)>> done(static_cast<std::function<void(nlohmann::json)>*>(data));
  gtk_window_destroy(GTK_WINDOW(dialog));
  (*done)(true);
}

}  // namespace

// Takes the options wrapped as {"options": {...}} or given directly. Null means defaults, and a
// key that is missing or null keeps its default. Example: {"options": {"title": "Pick",
// "multiple": true}} allows several choices, while a numeric title gives the wrong-type error.
std::variant<FileDialogOptions, std::string> read_file_dialog_options(const nlohmann::json& args) {
  const nlohmann::json* o = &args;
  if (args.is_object() && args.contains("options")) o = &args["options"];
  FileDialogOptions options;
  if (o->is_null()) return options;
  if (!o->is_object()) return std::string("dialog options must be an object");
  auto text = [&](const char* key, std::string& out) -> bool {
    if (!o->contains(key) || (*o)[key].is_null()) return true;
    if (!(*o)[key].is_string()) return false;
    out = (*o)[key].get<std::string>();
    return true;
  };
  auto flag = [&](const char* key, bool& out) -> bool {
    if (!o->contains(key) || (*o)[key].is_null()) return true;
    if (!(*o)[key].is_boolean()) return false;
    out = (*o)[key].get<bool>();
    return true;
  };
  if (!text("title", options.title) || !text("defaultPath", options.default_path) ||
      !flag("multiple", options.multiple) || !flag("directory", options.directory)) {
    return std::string("dialog options hold a value of the wrong type");
  }
  if (o->contains("filters") && !(*o)["filters"].is_null()) {
    const auto& filters = (*o)["filters"];
    if (!filters.is_array()) return std::string("dialog filters must be an array");
    // The first filter without a string name and an array of string extensions fails the whole
    // parse.
    for (const auto& f : filters) {
      FileFilter filter;
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array()) {
        return std::string("a dialog filter needs a name and a list of extensions");
      }
      filter.name = f["name"].get<std::string>();
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) return std::string("a dialog filter's extensions must be strings");
        filter.extensions.push_back(ext.get<std::string>());
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// Shapes the scripted JSON into what a real dialog would answer. With multiple, "/a" becomes
// ["/a"]; without it, ["/a", "/b"] gives "/a" and [] gives null. Bad input also gives null, but
// sets `error`, which is how the caller tells it from a scripted cancel.
nlohmann::json scripted_open_answer(const std::string& value, bool multiple, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nlohmann::json(nullptr);
  };
  const nlohmann::json given = nlohmann::json::parse(value, nullptr, false);
  if (given.is_discarded()) return fail("not JSON");
  if (given.is_null()) return given;
  if (given.is_string()) return multiple ? nlohmann::json::array({given}) : given;
  if (!given.is_array()) return fail("neither null, a path nor a list of paths");
  for (const auto& path : given) {
    if (!path.is_string()) return fail("a list that holds something other than paths");
  }
  if (multiple) return given;
  return given.empty() ? nlohmann::json(nullptr) : given.front();
}

void GtkDialogs::open(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) {
  // While the variable is set, `done` runs before open returns. A malformed value still answers
  // with null, after a line on standard error.
  if (const char* scripted = std::getenv(kScriptedOpenDialogVariable); scripted != nullptr) {
    std::string error;
    nlohmann::json answer = scripted_open_answer(scripted, options.multiple, &error);
    if (!error.empty()) std::fprintf(stderr, "dialogs: %s is %s\n", kScriptedOpenDialogVariable, error.c_str());
    done(std::move(answer));
    return;
  }
  show_file_dialog(parent_(), options,
                   options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                   options.multiple, std::move(done));
}

void GtkDialogs::save(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) {
  // Saving has no scripted answer and always picks a single file.
  show_file_dialog(parent_(), options, GTK_FILE_CHOOSER_ACTION_SAVE, false, std::move(done));
}

void GtkDialogs::message(const std::string& title, const std::string& message,
                         std::function<void(nlohmann::json)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto boxed = std::make_unique<std::function<void(nlohmann::json)>>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), boxed.release());
  gtk_widget_show(dialog);
}

}  // namespace velto
