#pragma once
// Dialogs as GTK dialogs: GtkFileChooserNative for files and folders, a modal message dialog.

#include <gtk/gtk.h>

#include <functional>

#include "platform/dialogs.h"

namespace velto {

class GtkDialogs final : public Dialogs {
 public:
  // `parent` gives the window the dialogs belong to (nullptr: none). Main thread only.
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void open(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) override;
  void save(const FileDialogOptions& options, std::function<void(nlohmann::json)> done) override;
  void message(const std::string& title, const std::string& text, std::function<void(nlohmann::json)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace velto
