#pragma once
// The updater: asks the update server for a release description, downloads the package into a
// private temporary file under a size cap, verifies its minisign signature against the configured
// key, and installs it beside the running copy. Nothing downloaded is unpacked before its
// signature verifies, and a version not newer than the running one is never installed.
// Blocking; run it on a worker thread.
//
// The release description is JSON: {"version": "0.2.0", "url": "https://...", "signature":
// "<the package's .minisig file, as text or base64>", "notes": "...", "pub_date": "..."}.
// The server answers 204 when there is no update. The signature's trusted comment carries
// "version:<version>", "target:<target>" and "arch:<arch>": the version offered is the version
// signed, and the package is one built for this system. Before `current` switches to the new
// copy, its program must pass its self-check (installer.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/unique_fd.h"
#include "platform/updater/http_fetch.h"

namespace velto::updater {

// The architecture this program was built for, as `uname -m` names it (scripts/package signs that
// name into a package).
#if defined(__x86_64__)
inline constexpr const char* kBuildArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kBuildArch = "aarch64";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr const char* kBuildArch = "riscv64";
#else
inline constexpr const char* kBuildArch = "unknown";
#endif

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}} and {{current_version}}
  std::string pubkey;                  // base64 of a minisign public-key file
  std::string current_version;
  std::string target = "linux";
  std::string arch = kBuildArch;
  UrlPolicy url_policy;
  std::size_t max_description_bytes = 1 << 20;
  std::size_t max_package_bytes = std::size_t{1} << 30;
  std::uint64_t max_unpacked_bytes = std::uint64_t{2} << 30;  // and never more than the free space
  std::chrono::milliseconds self_check_limit{60000};
  std::filesystem::path executable;  // the running program, resolved
};

struct Release {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
  std::string raw_json;
};

// The package's bytes in a private, already unlinked temporary file, signature verified.
struct VerifiedPackage {
  UniqueFd file;
  std::size_t size = 0;
  std::string version;
};

// The endpoint with its placeholders filled in.
std::string fill_endpoint(const std::string& endpoint, const UpdaterSettings& settings);

// Reads a release description; fails when the offered version is not newer than `current`.
Result<Release> parse_release(const std::string& json_text, const std::string& current);

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // nullopt when the server has no update. Endpoints are tried in order; the last error is
  // returned when none answers.
  Result<std::optional<Release>> check(const std::atomic<bool>* cancel = nullptr) const;
  Result<VerifiedPackage> download(const Release& release, const std::atomic<bool>* cancel = nullptr) const;
  // Returns the path of the program to restart into. Setting `*cancel` ends a running self-check.
  Result<std::filesystem::path> install(const VerifiedPackage& package, const std::atomic<bool>* cancel = nullptr) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

}  // namespace velto::updater
