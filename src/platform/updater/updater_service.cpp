/*
 * Turns the page's updater commands into jobs run one at a time on a worker thread and keeps what
 * passes between them. A check stores the release it found under a fresh rid in `checked_`; a
 * download looks that rid up and stores the verified package in `downloaded_`; an install takes
 * the package out and records the program to restart into. `mutex_` guards these fields and
 * `busy_`, while `cancel_`, passed into every transfer, is set only by the destructor.
 */
#include "platform/updater/updater_service.h"

#include <memory>

#include <nlohmann/json.hpp>

namespace velto {

updater::UpdaterSettings updater_settings(const AppConfig& config, std::filesystem::path executable) {
  updater::UpdaterSettings s;
  s.endpoints = config.updater.endpoints;
  s.pubkey = config.updater.pubkey;
  s.current_version = config.version;
  s.url_policy.allow_loopback_http = config.updater.allow_loopback_http;
  s.executable = std::move(executable);
  return s;
}

UpdaterService::UpdaterService(updater::UpdaterSettings settings) : updater_(std::move(settings)) {}

UpdaterService::~UpdaterService() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

std::optional<std::filesystem::path> UpdaterService::restart_program() const {
  std::lock_guard lock(mutex_);
  return restart_program_;
}

void UpdaterService::start(CommandRequest request, std::function<Result<std::string>()> job) {
  std::unique_lock lock(mutex_);
  if (busy_) {
    lock.unlock();
    request.responder->reject("an update operation is already running");
    return;
  }
  // With busy_ false the earlier worker never takes the lock again, so joining while holding it
  // cannot deadlock and only waits for that worker's answer to go out.
  if (worker_.joinable()) worker_.join();  // the previous one has ended
  busy_ = true;
  worker_ = std::thread([this, responder = std::move(request.responder), job = std::move(job)] {
    auto outcome = job();
    {
      // Free before the answer goes out, so the page's next command finds the updater idle.
      std::lock_guard done(mutex_);
      busy_ = false;
    }
    if (outcome) {
      responder->resolve(std::move(*outcome));
    } else {
      responder->reject(outcome.error());
    }
  });
}

bool UpdaterService::take_rid(CommandRequest& request, std::uint64_t& rid) {
  const auto& args = request.args;
  // The sign is tested first because reading a negative integer as uint64 would wrap it to a huge
  // id; fractions and strings fail is_number_integer.
  if (!args || !args->is_object() || !args->contains("rid") || !(*args)["rid"].is_number_integer() ||
      (*args)["rid"].get<std::int64_t>() < 0) {
    request.responder->reject("invalid args `rid` for command `" + request.name + "`: expected a whole number");
    return false;
  }
  rid = (*args)["rid"].get<std::uint64_t>();
  return true;
}

void UpdaterService::check(CommandRequest request) {
  start(std::move(request), [this]() -> Result<std::string> {
    auto found = updater_.check(&cancel_);
    if (!found) return std::move(found).take_error();
    if (!*found) return std::string("null");
    const updater::Release& release = **found;
    // emplace replaces any earlier entry, so only the latest check's rid can be downloaded; rids
    // start at 1 and do not repeat within one service.
    std::lock_guard lock(mutex_);
    const std::uint64_t rid = ++next_rid_;
    checked_.emplace(rid, release);
    const nlohmann::json answer = {
        {"rid", rid},
        {"currentVersion", release.current_version},
        {"version", release.version},
        {"date", release.date.empty() ? nlohmann::json(nullptr) : nlohmann::json(release.date)},
        {"body", release.notes},
        {"rawJson", nlohmann::json::parse(release.raw_json, nullptr, false)}};
    // Invalid UTF-8 in server text is replaced instead of making dump throw, so such a string
    // cannot fail the check.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
}

Result<void> UpdaterService::download_now(std::uint64_t rid) {
  std::optional<updater::Release> release;
  {
    std::lock_guard lock(mutex_);
    // Copied out so the download runs without the lock held.
    if (checked_ && checked_->first == rid) release = checked_->second;
  }
  if (!release) return fail("no update with id " + std::to_string(rid) + " was found by a check");
  auto package = updater_.download(*release, &cancel_);
  if (!package) return std::move(package).take_error();
  std::lock_guard lock(mutex_);
  downloaded_.emplace(rid, std::move(*package));
  return {};
}

Result<void> UpdaterService::install_now(std::uint64_t rid) {
  std::optional<updater::VerifiedPackage> package;
  {
    std::lock_guard lock(mutex_);
    // Moved out before installing, so a second install of the same rid fails and a failed install
    // needs a fresh download.
    if (downloaded_ && downloaded_->first == rid) {
      package = std::move(downloaded_->second);
      downloaded_.reset();
    }
  }
  if (!package) return fail("the update with id " + std::to_string(rid) + " has not been downloaded");
  auto program = updater_.install(*package, &cancel_);
  if (!program) return std::move(program).take_error();
  std::lock_guard lock(mutex_);
  restart_program_ = std::move(*program);
  return {};
}

namespace {

// Only check has data to return; the other commands answer the JSON literal null on success.
Result<std::string> null_or_error(Result<void> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return std::string("null");
}

}  // namespace

void UpdaterService::download(CommandRequest request) {
  std::uint64_t rid = 0;
  if (!take_rid(request, rid)) return;
  start(std::move(request), [this, rid] { return null_or_error(download_now(rid)); });
}

void UpdaterService::install(CommandRequest request) {
  std::uint64_t rid = 0;
  if (!take_rid(request, rid)) return;
  start(std::move(request), [this, rid] { return null_or_error(install_now(rid)); });
}

void UpdaterService::download_and_install(CommandRequest request) {
  std::uint64_t rid = 0;
  if (!take_rid(request, rid)) return;
  start(std::move(request), [this, rid] {
    auto downloaded = download_now(rid);
    // The install runs only after a successful download; otherwise the download's error is the
    // answer.
    return null_or_error(downloaded ? install_now(rid) : std::move(downloaded));
  });
}

}  // namespace velto
