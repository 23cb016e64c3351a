/*
 * Carries a release from the update server's JSON description to an installed copy. check() tries
 * each endpoint, placeholders filled, until one answers 200 or 204, and parses that answer with
 * parse_release. download() verifies the signature's trusted comment and the version, target and
 * architecture it names before fetching anything, then streams the package into an unlinked
 * temporary file, maps it and verifies the whole signature. install() checks again that the
 * version is newer and hands the descriptor to install_package, so each step's result feeds the
 * next.
 */
#include "platform/updater/updater.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/updater/installer.h"
#include "platform/updater/minisign.h"
#include "platform/updater/version.h"

namespace velto::updater {

namespace {

// Each search resumes just past the inserted text, so a replacement that contains `from` is not
// replaced again: in `a{{arch}}b` with `x86_64`, the next search starts at index 7 of `ax86_64b`.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A missing key and a value of another JSON type both read as empty text, so parse_release treats
// absent and malformed fields alike.
std::string string_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The value of a trusted comment's "<key>:" token (tab- or space-separated tokens).
std::optional<std::string> signed_field(const std::string& comment, const std::string& key) {
  // Matches only at the start of a whitespace-separated token, so `version:` is not found inside
  // `subversion:1`; the first matching token wins, and a bare `version:` yields an empty value,
  // not nullopt.
  const std::string prefix = key + ":";
  std::size_t at = 0;
  while (at < comment.size()) {
    const auto end = comment.find_first_of(" \t", at);
    const std::string token = comment.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (token.starts_with(prefix)) return token.substr(prefix.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

// A private temporary file: mode 0600, unlinked at once, so only this descriptor reaches it.
Result<UniqueFd> private_temp_file() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velto-update-XXXXXX").string();
  // mkostemp writes the chosen name over the XXXXXX in `pattern`, which unlink then removes;
  // O_CLOEXEC keeps the descriptor out of any program this process executes.
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return fail(std::string("cannot make a temporary file for the update: ") + std::strerror(errno));
  ::unlink(pattern.c_str());
  return fd;
}

// A read-only private view of a file's first `size` bytes, unmapped on destruction. A size of 0
// maps nothing, giving an empty span with ok() true; only a failed mmap makes ok() false, leaving
// errno from that call.
class Mapping {
 public:
  Mapping(int fd, std::size_t size) : size_(size) {
    if (size_ > 0) data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ~Mapping() {
    if (data_ != MAP_FAILED && data_ != nullptr) ::munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  std::span<const std::uint8_t> bytes() const {
    return data_ == nullptr ? std::span<const std::uint8_t>() : std::span(static_cast<const std::uint8_t*>(data_), size_);
  }

 private:
  void* data_ = nullptr;
  std::size_t size_;
};

}  // namespace

std::string fill_endpoint(const std::string& endpoint, const UpdaterSettings& settings) {
  std::string url = endpoint;
  replace_all(url, "{{target}}", settings.target);
  replace_all(url, "{{arch}}", settings.arch);
  replace_all(url, "{{current_version}}", settings.current_version);
  return url;
}

Result<Release> parse_release(const std::string& json_text, const std::string& current) {
  const auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("the update server's answer is not a release description");
  Release r;
  r.version = string_field(j, "version");
  r.url = string_field(j, "url");
  r.signature = string_field(j, "signature");
  r.notes = string_field(j, "notes");
  r.date = string_field(j, "pub_date");
  // The whole object, serialised again, is kept so the page can be given the description with all
  // its fields, not only the ones read here.
  r.raw_json = j.dump();
  r.current_version = current;
  if (r.url.empty() || r.signature.empty()) {
    return fail("the update server's release description lacks `url` or `signature`");
  }
  const auto offered = parse_version(r.version);
  if (!offered) return fail("the update server offers an invalid version `" + r.version + "`");
  const auto running = parse_version(current);
  if (!running) return fail("the running version `" + current + "` is not a version");
  // Equal counts as not newer: with 0.2.0 running, 0.2.0+build.7 is refused because metadata is
  // dropped, and 0.2.0-rc.1 because a pre-release sorts before its release.
  if (compare(*offered, *running) <= 0) {
    return fail("the update server offers version " + offered->text() + ", which is not newer than the running " +
                running->text());
  }
  // The stored text is normalised, with no leading `v` or build metadata, and later checks parse
  // it again.
  r.version = offered->text();
  return r;
}

Result<std::optional<Release>> Updater::check(const std::atomic<bool>* cancel) const {
  if (settings_.endpoints.empty()) return fail("no update endpoint is configured");
  std::optional<Error> last;
  for (const auto& endpoint : settings_.endpoints) {
    const std::string url = fill_endpoint(endpoint, settings_);
    std::string body;
    auto answer = http_get(url, settings_.url_policy, settings_.max_description_bytes,
                           [&body](std::string_view piece) -> Result<void> {
                             body.append(piece);
                             return {};
                           }, cancel);
    // A transfer failure or a status other than 200 and 204 moves on to the next endpoint,
    // remembering the error; a body that does not parse returns at once without trying the rest.
    if (!answer) {
      last = std::move(answer).take_error();
      continue;
    }
    if (answer->status == 204) return std::optional<Release>();
    if (answer->status != 200) {
      last = fail("the update server answered HTTP " + std::to_string(answer->status) + " for " + url);
      continue;
    }
    auto release = parse_release(body, settings_.current_version);
    if (!release) return std::move(release).take_error();
    return std::optional<Release>(std::move(*release));
  }
  return std::move(*last);
}

namespace {

// What the trusted comment promises, read once its own signature has verified: the version offered
// (compared as versions are compared, so build metadata counts for neither), this program's target
// and architecture. A package for another system would be installed and then never start.
Result<void> check_signed_fields(const std::string& comment, const Release& release, const UpdaterSettings& settings) {
  // Each of the three fields is required: a missing one reads as nullopt and the message shows
  // `none`.
  const auto version = signed_field(comment, "version");
  const auto signed_version = version ? parse_version(*version) : std::nullopt;
  const auto offered = parse_version(release.version);
  if (!signed_version || !offered || compare(*signed_version, *offered) != 0) {
    return fail("the update's signed version (" + version.value_or("none") + ") is not the offered version " +
                release.version);
  }
  const auto target = signed_field(comment, "target");
  if (!target || *target != settings.target) {
    return fail("the update's signed target (" + target.value_or("none") + ") is not this program's " +
                settings.target);
  }
  const auto arch = signed_field(comment, "arch");
  if (!arch || *arch != settings.arch) {
    return fail("the update's signed architecture (" + arch.value_or("none") + ") is not this program's " +
                settings.arch);
  }
  return {};
}

}  // namespace

Result<VerifiedPackage> Updater::download(const Release& release, const std::atomic<bool>* cancel) const {
  // Key, signature and its trusted comment first: the comment is signed apart from the package, so
  // a package for another version or system is refused without downloading it.
  auto key = parse_public_key(settings_.pubkey);
  if (!key) return std::move(key).take_error();
  auto signature = parse_signature(release.signature);
  if (!signature) return std::move(signature).take_error();
  if (auto ok = verify_trusted_comment(*key, *signature); !ok) return std::move(ok).take_error();
  if (auto ok = check_signed_fields(signature->trusted_comment, release, settings_); !ok) {
    return std::move(ok).take_error();
  }

  auto file = private_temp_file();
  if (!file) return std::move(file).take_error();
  const int fd = file->get();
  std::size_t size = 0;
  // The callback loops until the whole piece is written, since write may store fewer bytes than
  // asked, and retries a write interrupted by a signal; `size` counts only bytes that reached the
  // file.
  auto answer = http_get(release.url, settings_.url_policy, settings_.max_package_bytes,
                         [fd, &size](std::string_view piece) -> Result<void> {
                           while (!piece.empty()) {
                             const ssize_t n = ::write(fd, piece.data(), piece.size());
                             if (n < 0 && errno == EINTR) continue;
                             if (n < 0) return fail(std::string("cannot store the update: ") + std::strerror(errno));
                             piece.remove_prefix(static_cast<std::size_t>(n));
                             size += static_cast<std::size_t>(n);
                           }
                           return {};
                         }, cancel);
  if (!answer) return std::move(answer).take_error();
  if (answer->status != 200) {
    return fail("the update server answered HTTP " + std::to_string(answer->status) + " for " + release.url);
  }

  // The file offset sits at the end after the writes, but the mapping starts at offset 0, so it
  // reads the package from its first byte without a seek.
  Mapping mapped(fd, size);
  if (!mapped.ok()) return fail(std::string("cannot read the downloaded update: ") + std::strerror(errno));
  if (auto ok = verify(*key, *signature, mapped.bytes()); !ok) return std::move(ok).take_error();
  return VerifiedPackage{std::move(*file), size, release.version};
}

Result<std::filesystem::path> Updater::install(const VerifiedPackage& package, const std::atomic<bool>* cancel) const {
  // Checked again because a VerifiedPackage reaches install() without parse_release's comparison
  // against the running version.
  const auto offered = parse_version(package.version);
  const auto running = parse_version(settings_.current_version);
  if (!offered || !running || compare(*offered, *running) <= 0) {
    return fail("version " + package.version + " is not newer than the running " + settings_.current_version);
  }
  auto layout = find_install_layout(settings_.executable);
  if (!layout) return std::move(layout).take_error();
  InstallOptions options;
  options.max_unpacked_bytes = settings_.max_unpacked_bytes;
  // The same cancel flag goes to the self-check, so cancelling an install also ends the new
  // program's check.
  options.self_check = {settings_.self_check_limit, cancel};
  return install_package(*layout, package.file.get(), offered->text(), options);
}

}  // namespace velto::updater
