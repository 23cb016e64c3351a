#pragma once
// The Linux application shell: single instance, deep links, window `main` with the preview widget
// under the transparent page, the bridge, the shell's own commands, restart. The program gives it
// its callbacks and runs it from main(); no GTK type appears in this header.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/app_config.h"
#include "base/command_request.h"
#include "platform/app_handle.h"
#include "platform/asset_table.h"

namespace velto {

struct ShellProgram {
  // The setup hook: main thread, once, after window `main` exists and its page started loading.
  // An error is fatal: "Failed to setup app: error encountered during setup hook: {}".
  std::function<Result<void>(AppHandle&)> setup;
  // The program's commands (names without the "plugin:" prefix), main thread. Returns false for a
  // name it does not handle; the shell then rejects with "command {} not found".
  std::function<bool(CommandRequest)> dispatch;
  // Every run event, main thread.
  std::function<void(AppHandle&, const RunEvent&)> on_run_event;
  // A later launch of the program handed over to this one, main thread; after the shell has
  // taken a deep link from its arguments.
  std::function<void(AppHandle&, const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
};

class Shell final : public AppHandle {
 public:
  // Creates no window and starts nothing; main_thread() and events() are usable from here on.
  // Settles $XDG_RUNTIME_DIR for the process (see settle_runtime_dir): construct it before any
  // other thread starts.
  Shell(AppConfig config, std::span<const EmbeddedAsset> assets);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the program on the calling (main) thread with the launch's arguments (program path
  // first; see take_launch_arguments, which keeps a deep link out of the command line) and returns
  // its exit code: 0 after handing the launch over to a running instance; 1 when start-up fails
  // (a line on standard error says why). A restart requested by the page starts the program anew
  // in this process's place, with the same arguments less any deep link.
  int run(ShellProgram program, std::vector<std::string> args);

  const AppConfig& config() const override;
  MainThread& main_thread() override;
  EventSink& events() override;
  DeepLinkState& deep_links() override;
  AppWindow* window(std::string_view label) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velto
