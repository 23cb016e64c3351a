#pragma once
// The updater's shell commands ("plugin:updater|check", "|download", "|install",
// "|download_and_install"). Each runs on a worker thread of its own, one at a time, and settles its
// request from there. `check` answers null or {rid, currentVersion, version, date, body,
// rawJson}; the others take that {rid} and answer null. After an install, restart_program() names
// the program that a restart must start.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/command_request.h"
#include "config/app_config.h"
#include "platform/updater/updater.h"

namespace velto {

// The updater's settings from the configuration, for the program at `executable`.
updater::UpdaterSettings updater_settings(const AppConfig& config, std::filesystem::path executable);

class UpdaterService {
 public:
  explicit UpdaterService(updater::UpdaterSettings settings);
  ~UpdaterService();  // cancels a running transfer and waits for the worker
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  void check(CommandRequest request);
  void download(CommandRequest request);
  void install(CommandRequest request);
  void download_and_install(CommandRequest request);

  std::optional<std::filesystem::path> restart_program() const;

 private:
  void start(CommandRequest request, std::function<Result<std::string>()> job);
  bool take_rid(CommandRequest& request, std::uint64_t& rid);
  Result<void> download_now(std::uint64_t rid);
  Result<void> install_now(std::uint64_t rid);

  updater::Updater updater_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::thread worker_;
  bool busy_ = false;
  std::uint64_t next_rid_ = 0;
  std::optional<std::pair<std::uint64_t, updater::Release>> checked_;
  std::optional<std::pair<std::uint64_t, updater::VerifiedPackage>> downloaded_;
  std::optional<std::filesystem::path> restart_program_;
};

}  // namespace velto
