// The updater without a window: minisign verification (both forms, and minisign's own files),
// version order, the address rules, and the shell's updater commands end to end against a
// loopback update server, installing into a package layout in a temporary folder.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "../temp_dir.h"
#include "hung_program.h"
#include "loopback_server.h"
#include "package_builder.h"
#include "platform/shell_plugins.h"
#include "platform/updater/folder_removal.h"
#include "platform/updater/http_fetch.h"
#include "platform/updater/minisign.h"
#include "platform/updater/updater.h"
#include "platform/updater/updater_service.h"
#include "platform/updater/version.h"
#include "test_signer.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::LoopbackServer;
using testing::PackageEntry;
using testing::TempDir;
using testing::TestKeyPair;

// Views the string's bytes as unsigned, the form updater::verify takes; the span borrows `s` and
// must not outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A file that cannot be opened yields an empty string rather than an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- minisign ----------------------------------------------------------------------------------

TEST(Minisign, VerifiesBothFormsAndRefusesEveryTampering) {
  // The third key copies the signer's key id but has another public key, so the key-id comparison
  // passes and only the signature check itself can refuse it.
  const TestKeyPair key = TestKeyPair::make();
  TestKeyPair other = TestKeyPair::make();
  TestKeyPair same_id_other_key = TestKeyPair::make();
  same_id_other_key.key_id = key.key_id;
  const std::string data = "the package's bytes";

  struct Case {
    const char* what;
    std::string pubkey;
    std::string signature;
    std::string data;
    const char* error;  // nullptr: verifies
  };
  // Every case runs twice: once for the prehashed (BLAKE2b) form and once for the legacy form.
  for (bool prehashed : {true, false}) {
    const std::string good = key.sign(data, "timestamp:1 version:0.2.0", prehashed);
    std::string tampered_comment = good;
    // 13 is the length of "version:0.2.0"; only the trusted comment changes, so the data signature
    // still matches and the global signature must catch it.
    tampered_comment.replace(tampered_comment.find("version:0.2.0"), 13, "version:9.9.9");
    // The two text cases show that a key or signature is accepted both as the file's text and as
    // base64 of that text.
    const Case cases[] = {
        {"good", key.public_key_base64(), good, data, nullptr},
        {"key file as text", key.public_key_file(), good, data, nullptr},
        {"signature as base64", key.public_key_base64(), testing::base64(good), data, nullptr},
        {"tampered data", key.public_key_base64(), good, data + "!", "does not verify against the public key"},
        {"tampered trusted comment", key.public_key_base64(), tampered_comment, data, "trusted comment"},
        {"another key", other.public_key_base64(), good, data, "signed with another key"},
        {"same key id, another key", same_id_other_key.public_key_base64(), good, data,
         "does not verify against the public key"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (prehashed ? " (prehashed)" : " (legacy)"));
      // Parsing succeeds in every case, so each refusal below comes from verify and not from the
      // parser.
      auto pk = updater::parse_public_key(c.pubkey);
      ASSERT_TRUE(pk) << pk.error();
      auto sig = updater::parse_signature(c.signature);
      ASSERT_TRUE(sig) << sig.error();
      // The form read from the tag has to match the one sign() wrote.
      EXPECT_EQ(sig->prehashed, prehashed);
      auto ok = updater::verify(*pk, *sig, bytes_of(c.data));
      // A null expected error means the case must verify; otherwise the error text must contain
      // the given words.
      if (c.error == nullptr) {
        EXPECT_TRUE(ok) << ok.error();
      } else {
        ASSERT_FALSE(ok);
        EXPECT_NE(ok.error().find(c.error), std::string::npos) << ok.error();
      }
    }
  }
}

TEST(Minisign, MalformedKeysAndSignaturesAreRefused) {
  // Empty text, text that is not base64, and two well-formed base64 strings that are neither a
  // whole key nor a whole signature are all refused by both parsers.
  for (const char* text : {"", "not base64 !", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK", "RWQ="}) {
    EXPECT_FALSE(updater::parse_public_key(text)) << text;
    EXPECT_FALSE(updater::parse_signature(text)) << text;
  }
  const TestKeyPair key = TestKeyPair::make();
  std::string three_lines = key.sign("x", "c");
  // The file ends in "\n", so searching back from size() - 2 finds the newline before the last
  // line; erasing from there drops the global signature line and leaves three lines.
  three_lines.erase(three_lines.rfind('\n', three_lines.size() - 2));
  EXPECT_FALSE(updater::parse_signature(three_lines));
}

// The formats are minisign's own: files made by Debian's minisign verify here.
TEST(Minisign, ReadsTheFilesOfTheMinisignTool) {
  // "command -v" fails when minisign is not on the PATH, and the test then skips instead of
  // failing.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  TempDir dir;
  const std::string d = dir.path();
  // -G makes a key pair, -W without a password so the -S below needs no prompt, and -p and -s name
  // the public and secret key files.
  ASSERT_EQ(std::system(("minisign -G -W -p " + d + "/k.pub -s " + d + "/k.key >/dev/null").c_str()), 0);
  { std::ofstream(d + "/pkg") << "package bytes"; }
  // With no option minisign writes its default signature; "-l" asks for the legacy form. Each run
  // writes pkg.minisig beside the file and overwrites the previous one.
  for (const char* legacy : {"", "-l"}) {
    SCOPED_TRACE(legacy);
    ASSERT_EQ(std::system(("minisign -S " + std::string(legacy) + " -s " + d + "/k.key -m " + d +
                           "/pkg -t 'version:1.0.0' >/dev/null")
                              .c_str()),
              0);
    auto pk = updater::parse_public_key(slurp(d + "/k.pub"));
    ASSERT_TRUE(pk) << pk.error();
    auto sig = updater::parse_signature(slurp(d + "/pkg.minisig"));
    ASSERT_TRUE(sig) << sig.error();
    // -t set the trusted comment, and the parser must give it back unchanged.
    EXPECT_EQ(sig->trusted_comment, "version:1.0.0");
    EXPECT_TRUE(updater::verify(*pk, *sig, bytes_of(slurp(d + "/pkg"))));
    // Changing one byte of the data must make verification fail.
    EXPECT_FALSE(updater::verify(*pk, *sig, bytes_of(std::string("package bytez"))));
  }
}

// ---- versions and addresses --------------------------------------------------------------------

TEST(UpdaterVersion, OrdersBySemanticVersioning) {
  // Strictly ascending by semantic-version precedence: pre-releases sort before their release,
  // numeric identifiers compare as numbers (beta.2 < beta.11, 0.2.0 < 0.10.0), a numeric
  // identifier sorts before an alphanumeric one (alpha.1 < alpha.beta), and a shorter identifier
  // list before a longer one with the same start (alpha < alpha.1).
  const char* ascending[] = {"0.1.0-alpha", "0.1.0-alpha.1", "0.1.0-alpha.beta", "0.1.0-beta.2", "0.1.0-beta.11",
                             "0.1.0-rc.1",  "0.1.0",         "0.1.1",            "0.2.0",        "0.10.0",
                             "1.0.0"};
  // Only neighbours are compared: 10 comparisons for the 11 entries, which together fix the whole
  // order.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = updater::parse_version(ascending[i]);
    auto b = updater::parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i];
    EXPECT_TRUE(updater::compare(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
  }
  // A leading "v" and build metadata ("+build.7") are accepted, and build metadata plays no part
  // in the comparison.
  EXPECT_TRUE(updater::compare(*updater::parse_version("v1.2.3+build.7"), *updater::parse_version("1.2.3")) == 0);
  // Refused: too few or too many parts, leading zeros in a numeric part or numeric pre-release
  // identifier, a part that is not a number, an empty pre-release and an empty identifier.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01"}) {
    EXPECT_FALSE(updater::parse_version(bad)) << bad;
  }
}

TEST(UpdaterAddress, HttpsOnlyAndPlainHttpOnlyToLoopbackWhenAllowed) {
  // The default policy allows https only; as the cases show, the policy built from true also lets
  // plain http reach loopback hosts, and nothing else.
  const updater::UrlPolicy strict{};
  const updater::UrlPolicy tests{true};
  struct Case {
    const char* url;
    bool strict_ok;
    bool tests_ok;
  } cases[] = {
      {"https://updates.example.com/velto/linux/x86_64/0.1.0", true, true},
      {"http://updates.example.com/x", false, false},
      {"http://127.0.0.1:8080/x", false, true},
      {"http://localhost/x", false, true},
      {"http://[::1]:99/x", false, true},
      {"http://127.0.0.1.example.com/x", false, false},
      {"ftp://127.0.0.1/x", false, false},
      {"file:///etc/passwd", false, false},
      {"not a url", false, false},
  };
  // Only whether check_url succeeds is compared, not its error text. "127.0.0.1.example.com" only
  // begins like a loopback address, so it is still refused.
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(updater::check_url(c.url, strict)), c.strict_ok) << c.url;
    EXPECT_EQ(static_cast<bool>(updater::check_url(c.url, tests)), c.tests_ok) << c.url;
  }
}

TEST(UpdaterConfiguration, CompiledInKeyIsAMinisignKeyAndOnlyHttpsIsSpoken) {
  // The compiled-in configuration must hold a key that parses as a minisign key and must keep
  // plain http to loopback switched off.
  const AppConfig config = generate_context();
  auto key = updater::parse_public_key(config.updater.pubkey);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(updater::key_id_text(key->key_id), "BF82B6E55E5C7E02");
  EXPECT_FALSE(config.updater.allow_loopback_http);
}

// ---- the shell's commands end to end -----------------------------------------------------------

class CapturingResponder final : public Responder {
 public:
  // Owns the promise; the command gets one answer, through resolve or reject, and a second answer
  // would make set_value throw std::future_error.
  explicit CapturingResponder(std::promise<json> promise) : promise_(std::move(promise)) {}
  // The body is JSON text that is parsed here and wrapped under "ok"; a rejection goes under
  // "err", so tests tell success from failure by the key.
  void resolve(std::string body) override { promise_.set_value(json{{"ok", json::parse(body)}}); }
  void reject(json value) override { promise_.set_value(json{{"err", std::move(value)}}); }

 private:
  std::promise<json> promise_;
};

// Installed programs are shell scripts that print their version: kProgram + "0.2.0\n" prints
// "0.2.0".
const std::string kProgram = "#!/bin/sh\necho ";

// An installed copy of version 0.1.0 in a temporary root, an update server and a key pair.
class UpdateFlow : public ::testing::Test {
 protected:
  // Lays out the package layout the updater works on: a versioned folder holding bin/velto and a
  // relative link `current` pointing at it.
  void SetUp() override {
    root = fs::path(dir.path()) / "opt";
    fs::create_directories(root / "velto-0.1.0" / "bin");
    write_program(root / "velto-0.1.0" / "bin" / "velto", "0.1.0");
    fs::create_directory_symlink("velto-0.1.0", root / "current");
  }

  static void write_program(const fs::path& path, const std::string& version) {
    std::ofstream(path) << kProgram << version << "\n";
    // owner_all replaces the whole mode with 0700, which lets the script run.
    fs::permissions(path, fs::perms::owner_all);
  }

  // The path the endpoint template gives for target linux, arch x86_64 and the installed version;
  // every offer is served at the 0.1.0 path.
  std::string description_path(const std::string& version = "0.1.0") const {
    return "/velto/linux/x86_64/" + version;
  }

  // The trusted comment scripts/package signs: for this system, for `version`.
  static std::string comment_for(const std::string& version) {
    // Tab-separated key:value fields. As the tests show, the updater compares target, arch and
    // version with its own values before it downloads anything.
    return "timestamp:1700000000\tfile:velto.tar.gz\ttarget:linux\tarch:" + std::string(updater::kBuildArch) +
           "\tversion:" + version;
  }

  // Serves `package` signed by `signer` as version `version` (with another trusted comment when
  // `comment` is given).
  void offer(const std::string& version, const std::string& package, const TestKeyPair& signer,
             const std::string& comment = "") {
    // With no comment given, the signature promises exactly the offered version for this system.
    offer_signed(version, package, signer.sign(package, comment.empty() ? comment_for(version) : comment));
  }

  void offer_signed(const std::string& version, const std::string& package, const std::string& signature) {
    // The package and its description are served at fixed paths, so each offer replaces the
    // previous one on the same server.
    server.set("/pkg.tar.gz", {200, package});
    server.set(description_path(),
               {200, json{{"version", version},
                          {"url", server.url("/pkg.tar.gz")},
                          {"signature", signature},
                          {"notes", "fixes"},
                          {"pub_date", "2026-12-01T00:00:00Z"}}
                         .dump()});
  }

  static std::string package_of(const std::string& version) {
    // A folder, the program, a data file, a library and a relative link to that library; the test
    // below checks that the link is unpacked as a link.
    return testing::make_package({{"./bin/", "", 0, false, true},
                                  {"./bin/velto", kProgram + version + "\n", 0755},
                                  {"./share/velto/notes.txt", "notes"},
                                  {"./lib/libvelto.so", "lib"},
                                  {"./lib/libvelto.so.1", "libvelto.so", 0, true}});
  }

  // Builds a service from the compiled-in configuration, pointed at the loopback server, trusting
  // this fixture's key and allowing plain http to loopback. `cap` bounds the downloaded package,
  // and `adjust` gets the last word on every other setting.
  std::unique_ptr<UpdaterService> service(const std::string& endpoint_path = "", std::size_t cap = 1 << 20,
                                          const std::function<void(updater::UpdaterSettings&)>& adjust = {}) {
    AppConfig config = generate_context();
    config.updater.endpoints = {server.url("/velto/{{target}}/{{arch}}/{{current_version}}")};
    // A non-empty `endpoint_path` replaces the loopback endpoint entirely and can be any address;
    // the refusal cases use this for unreachable and non-https endpoints.
    if (!endpoint_path.empty()) config.updater.endpoints = {endpoint_path};
    config.updater.pubkey = key.public_key_base64();
    config.updater.allow_loopback_http = true;
    // The running program is named by its real folder, not through `current`, and its version is
    // read from that folder's name.
    auto settings = updater_settings(config, root / "velto-0.1.0" / "bin" / "velto");
    settings.max_package_bytes = cap;
    if (adjust) adjust(settings);
    return std::make_unique<UpdaterService>(std::move(settings));
  }

  // Sends one command through the shell's plugin dispatch, as the page does, and waits for the
  // responder's answer. A wait longer than 60 s is recorded as a failure, but get() still waits
  // for the answer.
  json call(UpdaterService& updater, const std::string& command, json args = json::object()) {
    std::promise<json> promise;
    auto answer = promise.get_future();
    ShellPluginContext context;
    AppConfig config = generate_context();
    context.config = &config;
    context.updater = &updater;
    // The "plugin:updater|" prefix is what routes the command to the updater.
    handle_shell_command(context, CommandRequest{"plugin:updater|" + command, std::move(args),
                                                 std::make_unique<CapturingResponder>(std::move(promise))});
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
  }

  // The page's silent update: check, then download and install; the error text on failure.
  std::string silent_update(UpdaterService& updater) {
    const json checked = call(updater, "check");
    // A failed check returns its error text. A null "ok" means there is no update, and this also
    // returns "", the same as success.
    if (checked.contains("err")) return checked["err"].get<std::string>();
    if (checked["ok"].is_null()) return "";
    // The rid returned by check names this update in the next command; a command without a
    // matching check is refused.
    const json installed = call(updater, "download_and_install", {{"rid", checked["ok"]["rid"]}});
    return installed.contains("err") ? installed["err"].get<std::string>() : "";
  }

  fs::path current_target() const { return fs::read_symlink(root / "current"); }

  // Only the running copy and its link: nothing half-unpacked stays behind.
  void expect_untouched() const {
    // The link still points at the old folder, and the program behind it still prints 0.1.0.
    EXPECT_EQ(current_target(), "velto-0.1.0");
    EXPECT_EQ(slurp(root / "current" / "bin" / "velto"), kProgram + "0.1.0\n");
    std::vector<std::string> names;
    // Only `current` and the old folder may remain in the root: no new version folder and no
    // partly unpacked folder.
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current", "velto-0.1.0"}));
  }

  TempDir dir;
  fs::path root;
  LoopbackServer server;
  TestKeyPair key = TestKeyPair::make();
};

TEST_F(UpdateFlow, NoUpdateDoesNothing) {
  server.set(description_path(), {204, ""});
  auto updater = service();
  EXPECT_EQ(call(*updater, "check"), (json{{"ok", nullptr}}));
  // With a 204 answer only the description is requested, and nothing is downloaded.
  EXPECT_EQ(server.requested(), std::vector<std::string>{description_path()});
  // Nothing was installed, so there is no program to restart into.
  EXPECT_FALSE(updater->restart_program());
  expect_untouched();
}

TEST_F(UpdateFlow, NewerSignedPackageIsInstalledBesideTheRunningCopy) {
  offer("0.2.0", package_of("0.2.0"), key);
  auto updater = service();
  const json checked = call(*updater, "check");
  ASSERT_TRUE(checked.contains("ok")) << checked;
  EXPECT_EQ(checked["ok"]["version"], "0.2.0");
  EXPECT_EQ(checked["ok"]["currentVersion"], "0.1.0");
  EXPECT_EQ(checked["ok"]["body"], "fixes");
  // Here download and install are separate commands that share one rid; the silent update sends
  // them as one command.
  EXPECT_EQ(call(*updater, "download", {{"rid", checked["ok"]["rid"]}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(current_target(), "velto-0.1.0");  // downloading alone installs nothing
  EXPECT_EQ(call(*updater, "install", {{"rid", checked["ok"]["rid"]}}), (json{{"ok", nullptr}}));

  EXPECT_EQ(current_target(), "velto-0.2.0");
  EXPECT_EQ(slurp(root / "current" / "bin" / "velto"), kProgram + "0.2.0\n");
  // The link from the package is unpacked as a link with its relative target, not as a copy of the
  // file.
  EXPECT_EQ(fs::read_symlink(root / "current" / "lib" / "libvelto.so.1"), "libvelto.so");
  EXPECT_EQ(slurp(root / "velto-0.1.0" / "bin" / "velto"), kProgram + "0.1.0\n");  // the old copy stays whole
  ASSERT_TRUE(updater->restart_program());
  // The restart path goes through `current`, so it now resolves to the new folder.
  EXPECT_EQ(*updater->restart_program(), root / "current" / "bin" / "velto");
  // The program restarted through `current` is the new one.
  FILE* pipe = ::popen(updater->restart_program()->c_str(), "r");
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  // fgets keeps the newline, so the text compared ends in "\n".
  EXPECT_STREQ(line, "0.2.0\n");
}

TEST_F(UpdateFlow, RefusalsLeaveTheInstalledProgramUntouched) {
  TestKeyPair other = TestKeyPair::make();
  const std::string good = package_of("0.2.0");
  std::string tampered = good;
  // XOR with 0x20 flips one bit of the middle byte; the length stays the same, so only the
  // signature check can notice.
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x20);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string endpoint;
    std::size_t cap;
    std::string error;
  };
  // Each error is a substring that must appear in the returned text. In "tampered archive" the
  // signature is made over the good package, and then only the served bytes are replaced.
  const Case cases[] = {
      {"tampered archive", [&] { offer("0.2.0", good, key); server.set("/pkg.tar.gz", {200, tampered}); }, "",
       1 << 20, "does not verify against the public key"},
      {"wrong key", [&] { offer("0.2.0", good, other); }, "", 1 << 20, "signed with another key"},
      {"older version", [&] { offer("0.0.9", good, key); }, "", 1 << 20, "not newer than the running 0.1.0"},
      {"same version", [&] { offer("0.1.0", good, key); }, "", 1 << 20, "not newer than the running 0.1.0"},
      {"signed for another version", [&] { offer("0.2.0", good, key, comment_for("0.0.5")); }, "", 1 << 20,
       "signed version (0.0.5) is not the offered version 0.2.0"},
      {"signed for another architecture",
       [&] { offer("0.2.0", good, key, "timestamp:1\ttarget:linux\tarch:sparc64\tversion:0.2.0"); }, "", 1 << 20,
       "signed architecture (sparc64) is not this program's " + std::string(updater::kBuildArch)},
      {"signed for another target",
       [&] {
         // The signed target is windows while the arch matches this build, so only the target
         // check can refuse it.
         offer("0.2.0", good, key,
               "timestamp:1\ttarget:windows\tarch:" + std::string(updater::kBuildArch) + "\tversion:0.2.0");
       },
       "", 1 << 20, "signed target (windows) is not this program's linux"},
      {"signed without target and architecture",
       [&] { offer("0.2.0", good, key, "timestamp:1700000000\tversion:0.2.0"); }, "", 1 << 20,
       "signed target (none)"},
      {"a program that fails its self-check",
       [&] { offer("0.2.0", testing::make_package({{"./bin/velto", "#!/bin/sh\nexit 3\n", 0755}}), key); }, "",
       1 << 20, "does not run on this system: its self-check exited with status 3"},
      {"a program for another machine",
       [&] {
         // 127 bytes that start like an ELF file and are otherwise zeros, so the system cannot
         // start the file and the check fails before any script runs.
         offer("0.2.0", testing::make_package({{"./bin/velto", std::string("\x7f" "ELF\x02\x01\x01", 7) +
                                                                  std::string(120, '\0'), 0755}}), key);
       },
       "", 1 << 20, "does not run on this system: cannot start it"},
      {"oversized download", [&] { offer("0.2.0", good + std::string(200000, 'x'), key); }, "", 100000,
       "larger than the limit of 100000 bytes"},
      {"unreachable server", [] {}, "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/velto", 1 << 20,
       "cannot fetch"},
      {"plain http to another host", [] {}, "http://updates.example.com/velto/{{current_version}}", 1 << 20,
       "is not https"},
      {"server error", [&] { server.set(description_path(), {500, "oops"}); }, "", 1 << 20, "answered HTTP 500"},
      {"not a release description", [&] { server.set(description_path(), {200, "<html>"}); }, "", 1 << 20,
       "not a release description"},
      {"package without the program",
       [&] { offer("0.2.0", testing::make_package({{"./share/readme", "no program"}}), key); }, "", 1 << 20,
       "holds no program at bin/velto"},
      {"entry leaving the folder",
       [&] { offer("0.2.0", testing::make_package({{"./bin/velto", "x", 0755}, {"../escaped", "x"}}), key); }, "",
       1 << 20, "outside its folder"},
      {"link leaving the folder",
       [&] { offer("0.2.0", testing::make_package({{"./bin/velto", "x", 0755}, {"./lib/x", "../../..", 0, true}}), key); },
       "", 1 << 20, "link that leaves its folder"},
  };
  // Each case gets a new service, but the server keeps the routes of earlier cases, so every
  // arrange sets everything it depends on. The unreachable and non-https cases never reach this
  // server.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto updater = service(c.endpoint, c.cap);
    const std::string error = silent_update(*updater);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(updater->restart_program());
    expect_untouched();
    // A file named "escaped" must never appear directly in the temporary folder.
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "escaped"));
  }
}

// Every way a package might write beside its folder: each is refused, and nothing appears
// outside the installed root, also not in a folder waiting there for a stray file.
TEST_F(UpdateFlow, UnpackingNeverWritesOutsideItsFolder) {
  // A folder waiting outside the root that a stray entry could aim at; it must stay empty.
  const fs::path outside = fs::path(dir.path()) / "x";
  fs::create_directories(outside);
  const PackageEntry program{"./bin/velto", kProgram + "0.2.0\n", 0755};
  struct Case {
    const char* what;
    std::vector<PackageEntry> entries;
    const char* error;
  };
  // Each link in the chained cases looks harmless on its own. For example, b -> c/../x reads as x
  // inside the folder while c is absent, but once c -> . exists, c/.. is the folder's parent, so b
  // leads outside.
  const Case cases[] = {
      {"a link to its own folder, then a link through it",
       {program, {"a", ".", 0, true}, {"a/a/esc", "../../x", 0, true}, {"a/a/esc/stray", "x"}},
       "link that leaves its folder"},
      {"a link that climbs out through one already unpacked",
       {program, {"a", ".", 0, true}, {"b", "a/a/../../..", 0, true}, {"b/x/stray", "x"}},
       "link that leaves its folder"},
      {"a link turned outward by a later one",
       {program, {"b", "c/../x", 0, true}, {"c", ".", 0, true}},
       "link that leaves its folder"},
      {"a link to the folder above",
       {program, {"up", "..", 0, true}},
       "link that leaves its folder"},
      {"an absolute link target",
       {program, {"esc", outside.string(), 0, true}, {"esc/stray", "x"}},
       "link that leaves its folder"},
      {"an absolute name", {program, {(outside / "stray").string(), "x"}}, "absolute name"},
      {"a parent name", {program, {"../../x/stray", "x"}}, "outside its folder"},
      {"a name through a link inside", {program, {"lib/", "", 0, false, true}, {"l", "lib", 0, true},
                                        {"l/stray", "x"}},
       "cannot unpack the update package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer("0.2.0", testing::make_package(c.entries), key);
    auto updater = service();
    const std::string error = silent_update(*updater);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(updater->restart_program());
    expect_untouched();
    std::vector<std::string> beside;
    // Lists everything in the temporary folder that is not under opt; only `x` itself may appear,
    // so a file written into x shows up as x/... and fails the comparison.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      const fs::path relative = e.path().lexically_relative(dir.path());
      // The first component of the relative path tells whether the entry lies under opt.
      if (*relative.begin() != "opt") beside.push_back(relative.string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"x"});
    // A stray file of one case must not be blamed on the next.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      // Clears everything beside opt and creates x again empty, so each case starts from the same
      // state.
      if (e.path().filename() != "opt") fs::remove_all(e.path());
    }
    fs::create_directories(outside);
  }
}

// The trusted comment is signed apart from the package: what it promises (the version offered,
// this system) is checked before the package is downloaded, and a comment changed after signing
// is refused just as early.
TEST_F(UpdateFlow, WhatTheSignatureCarriesIsCheckedBeforeTheDownload) {
  const std::string package = package_of("0.2.0");
  std::string tampered = key.sign(package, comment_for("0.2.0"));
  // 20 is the length of "timestamp:1700000000"; changing one digit keeps the comment well formed,
  // so only its global signature can refuse it.
  tampered.replace(tampered.find("timestamp:1700000000"), 20, "timestamp:1700000001");
  const std::string arch = updater::kBuildArch;
  struct Case {
    const char* what;
    std::string signature;
    std::string error;
  };
  // Each signature is valid for the package, but its comment disagrees with the offered 0.2.0 or
  // with this system, or was changed after signing.
  const Case cases[] = {
      {"another version", key.sign(package, comment_for("0.3.0")), "signed version (0.3.0) is not the offered version 0.2.0"},
      {"another architecture", key.sign(package, "timestamp:1\ttarget:linux\tarch:sparc64\tversion:0.2.0"),
       "signed architecture (sparc64)"},
      {"another target", key.sign(package, "timestamp:1\ttarget:windows\tarch:" + arch + "\tversion:0.2.0"),
       "signed target (windows)"},
      {"no target or architecture", key.sign(package, "version:0.2.0"), "signed target (none)"},
      {"a comment changed after signing", tampered, "trusted comment of the update's signature does not verify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer_signed("0.2.0", package, c.signature);
    auto updater = service();
    const std::string error = silent_update(*updater);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    expect_untouched();
  }
  // Across all cases the package itself is never requested: every refusal is made from the
  // description and its signature alone.
  const auto asked = server.requested();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/pkg.tar.gz"), 0);
}

// A release whose version carries build metadata is signed with that version: the two compare as
// versions do, and the package installs under its version's name.
TEST_F(UpdateFlow, ASignedVersionWithBuildMetadataInstalls) {
  // The comment is signed for "0.2.0+b7" as well, and the new folder is named after the version
  // without its build metadata.
  offer("0.2.0+b7", package_of("0.2.0"), key);
  auto updater = service();
  EXPECT_EQ(silent_update(*updater), "");
  EXPECT_EQ(current_target(), "velto-0.2.0");
}

// What a package holds is installed without write access for anyone but the user and without
// set-user-id, set-group-id or sticky bits, whatever modes the archive gives.
TEST_F(UpdateFlow, InstalledModesKeepNoWriteForOthersAndNoSpecialBits) {
  // The archive asks for set-user-id, set-group-id and sticky bits and for write access by group
  // and others (03777, 06777, 01777, 06666).
  offer("0.2.0", testing::make_package({{"./bin/", "", 03777, false, true},
                                        {"./bin/velto", kProgram + "0.2.0\n", 06777},
                                        {"./share/", "", 01777, false, true},
                                        {"./share/notes.txt", "notes", 06666}}),
        key);
  auto updater = service();
  ASSERT_EQ(silent_update(*updater), "");
  const struct {
    const char* path;
    unsigned mode;
  } cases[] = {{"", 0755}, {"bin", 0755}, {"bin/velto", 0755}, {"share", 0755}, {"share/notes.txt", 0644}};
  for (const auto& c : cases) {
    struct stat st{};
    ASSERT_EQ(::stat((root / "velto-0.2.0" / c.path).c_str(), &st), 0) << c.path;
    // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
}

// Takes away, from this thread and the threads it starts from now on, the capabilities that let
// root ignore file modes and ownership, so that a test run as root meets the modes as any user
// does. Gives them back when destroyed. Does nothing for other users.
class WithoutFileOverride {
 public:
  // Only a process running as root (euid 0) is changed; for other users active_ stays false and
  // the destructor does nothing.
  WithoutFileOverride() {
    if (::geteuid() != 0) return;
    // With version 3, capget fills two data structs, the low and high 32 bits of the effective,
    // permitted and inheritable sets; a failure leaves everything as it was.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      // Capability n is bit n % 32 of word n / 32; for example CAP_DAC_OVERRIDE (1) is bit 1 of
      // word 0. Only the effective set loses it, so the permitted set still allows restoring it
      // later.
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    // active_ records whether the change took effect, so the destructor restores only what was
    // changed.
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileOverride() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  // Pid 0 in the header means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// A refused package whose folders were unpacked read-only, or without any access, leaves nothing
// behind.
TEST_F(UpdateFlow, ARefusedPackageWithReadOnlyFoldersLeavesNothingBehind) {
  // As root, the updater could remove read-only folders whatever their modes, which would hide
  // whether it first makes them writable again.
  WithoutFileOverride as_any_user;
  struct Case {
    const char* what;
    std::vector<PackageEntry> entries;
    const char* error;
  };
  // The first case is refused after its 0555 folders are unpacked; in the second,
  // testing::kNoAccess gives a folder that cannot even be read.
  const Case cases[] = {
      {"read-only folders, and a program that fails its self-check",
       {{"./bin/", "", 0555, false, true},
        {"./bin/velto", "#!/bin/sh\nexit 3\n", 0755},
        {"./share/", "", 0555, false, true},
        {"./share/inner/", "", 0555, false, true},
        {"./share/inner/file", "x"}},
       "its self-check exited with status 3"},
      {"a folder without any access",
       {{"./bin/velto", kProgram + "0.2.0\n", 0755},
        {"./locked/", "", testing::kNoAccess, false, true},
        {"./locked/inner/", "", 0555, false, true},
        {"./locked/inner/file", "x"}},
       "cannot read the unpacked update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer("0.2.0", testing::make_package(c.entries), key);
    auto updater = service();
    const std::string error = silent_update(*updater);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Cleanup has to succeed: the error must not report anything staying behind.
    EXPECT_EQ(error.find("stay behind"), std::string::npos) << error;
    expect_untouched();
  }
}

// A folder that cannot be emptied even once made writable (here one of another user, which this
// one may not change) is named in the failure rather than left behind in silence.
TEST(UpdaterFolderRemoval, AFolderThatCannotBeRemovedIsNamed) {
  // Handing a folder to a user other than the current one needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir dir;
  const fs::path top = fs::path(dir.path()) / "unpacked";
  fs::create_directories(top / "theirs");
  std::ofstream(top / "theirs" / "file") << "x";
  ASSERT_EQ(::chown((top / "theirs").c_str(), 65534, 65534), 0);
  // Once the file capabilities are taken away, this process is neither the owner of `theirs` nor
  // allowed to change its mode, so the file inside cannot be removed.
  ASSERT_EQ(::chmod((top / "theirs").c_str(), 0555), 0);
  {
    WithoutFileOverride as_any_user;
    // The removal must fail and name the folder it could not empty.
    auto removed = updater::remove_folder_tree(top);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find("cannot remove " + (top / "theirs").string()), std::string::npos) << removed.error();
  }
  // With the capabilities back, the folder is made writable again so that TempDir can delete it.
  ASSERT_EQ(::chmod((top / "theirs").c_str(), 0755), 0);
}

// A package that unpacks to more than the bound is refused by the sizes its entries announce,
// before their bytes are written: a few KiB of archive cannot fill the disk.
TEST_F(UpdateFlow, APackageThatUnpacksBeyondTheBoundIsRefused) {
  // 8 << 20 is 8 MiB of zeros. It compresses to little, so the download stays under the 1 MiB cap,
  // but it unpacks far beyond max_unpacked_bytes of 1 << 20 = 1048576.
  offer("0.2.0", testing::make_package({{"./bin/velto", kProgram + "0.2.0\n", 0755},
                                        {"./share/zeros", std::string(8 << 20, '\0')}}),
        key);
  auto updater = service("", 1 << 20, [](updater::UpdaterSettings& s) { s.max_unpacked_bytes = 1 << 20; });
  const std::string error = silent_update(*updater);
  EXPECT_NE(error.find("unpacks to more than its limit of 1048576 bytes"), std::string::npos) << error;
  expect_untouched();
}

// A package whose GPU library lacks the program's functions: the program binds every symbol at
// load, so its self-check fails at once and the package is refused, also when this process's
// loader variables name the real library (the check loads what the package holds). The same
// program with the real library installs.
TEST_F(UpdateFlow, AProgramWhoseGpuLibraryLacksItsFunctionsIsRefused) {
  // The packaged host program is read from the build; an empty read would make every case
  // meaningless.
  const std::string program = slurp(VELTO_PACKAGED_HOST);
  ASSERT_FALSE(program.empty());
  const std::string real_library = VELTO_GPU_LIBRARY;
  const std::string real_folder = fs::path(real_library).parent_path().string();
  struct Case {
    const char* what;
    const char* library;
    const char* variable;  // set to `value` in this process during the update; nullptr: none
    std::string value;
    const char* error;  // nullptr: installs
  };
  const Case cases[] = {
      {"a library without the GPU functions", VELTO_STUB_GPU_LIBRARY, nullptr, "",
       "its self-check exited with status 127"},
      {"the same, LD_LIBRARY_PATH naming the real library's folder", VELTO_STUB_GPU_LIBRARY, "LD_LIBRARY_PATH",
       real_folder, "its self-check exited with status 127"},
      {"the same, LD_PRELOAD naming the real library", VELTO_STUB_GPU_LIBRARY, "LD_PRELOAD", real_library,
       "its self-check exited with status 127"},
      {"the GPU library", VELTO_GPU_LIBRARY, nullptr, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The variable is set only for this case's update and cleared right after it, so the next case
    // starts without it.
    if (c.variable != nullptr) ::setenv(c.variable, c.value.c_str(), 1);
    // The stub or the real library is placed under the same name, lib/libwgpu_native.so, beside
    // the program.
    offer("0.2.0", testing::make_package({{"./bin/", "", 0, false, true},
                                          {"./bin/velto", program, 0755},
                                          {"./lib/", "", 0, false, true},
                                          {"./lib/libwgpu_native.so", slurp(c.library), 0755}}),
          key);
    // 512 << 20 bytes (512 MiB) leaves room for the real program and library; the default 1 MiB
    // cap would refuse them.
    auto updater = service("", std::size_t{512} << 20);
    const std::string error = silent_update(*updater);
    if (c.variable != nullptr) ::unsetenv(c.variable);
    if (c.error != nullptr) {
      // 127 is the status the dynamic loader exits with when it cannot load the program, so the
      // check fails before the program's own code runs.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_FALSE(updater->restart_program());
      expect_untouched();
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(current_target(), "velto-0.2.0");
    }
  }
}

// A self-check past its limit is refused, and everything it started ends with it, also a process
// that left its group for a session of its own.
TEST_F(UpdateFlow, AHungSelfCheckEndsWithEverythingItStarted) {
  const fs::path pids = fs::path(dir.path()) / "pids";
  fs::create_directories(pids);
  offer("0.2.0", testing::make_package({{"./bin/velto", testing::hanging_program(pids), 0755}}), key);
  // A limit of 2 s keeps the test short; the expected error below names that limit.
  auto updater = service("", 1 << 20, [](updater::UpdaterSettings& s) { s.self_check_limit = std::chrono::seconds(2); });
  const std::string error = silent_update(*updater);
  EXPECT_NE(error.find("its self-check did not end within 2 s"), std::string::npos) << error;
  // The hung program records two pids: one in the check's process group and one in a session of
  // its own, which a signal to the group alone would miss.
  const auto started = testing::started_pids(pids);
  ASSERT_EQ(started.size(), 2u);
  for (const pid_t pid : started) EXPECT_TRUE(testing::ended(pid)) << pid;
  expect_untouched();
}

// Ending the updater (as the shell does when the program quits) during a self-check cancels it at
// once instead of waiting out its limit, and ends what it started.
TEST_F(UpdateFlow, EndingTheUpdaterCancelsARunningSelfCheck) {
  const fs::path pids = fs::path(dir.path()) / "pids";
  fs::create_directories(pids);
  offer("0.2.0", testing::make_package({{"./bin/velto", testing::hanging_program(pids), 0755}}), key);
  auto updater = service();  // the 60 s limit: only a cancel ends this check within the test's guards
  std::string error;
  // silent_update blocks until it gets an answer, so it runs on its own thread while this thread
  // ends the service.
  std::thread page([&] { error = silent_update(*updater); });
  const auto started = testing::started_pids(pids);
  // Destroying the service must cancel the running self-check and answer the pending command;
  // otherwise join would wait for the 60 s limit.
  updater.reset();
  page.join();
  EXPECT_NE(error.find("the update's self-check was cancelled"), std::string::npos) << error;
  ASSERT_EQ(started.size(), 2u);
  for (const pid_t pid : started) EXPECT_TRUE(testing::ended(pid)) << pid;
  expect_untouched();
}

TEST_F(UpdateFlow, ACopyOutsideAPackageLayoutIsNotReplaced) {
  offer("0.2.0", package_of("0.2.0"), key);
  AppConfig config = generate_context();
  config.updater.endpoints = {server.url("/velto/{{target}}/{{arch}}/{{current_version}}")};
  config.updater.pubkey = key.public_key_base64();
  config.updater.allow_loopback_http = true;
  fs::create_directories(fs::path(dir.path()) / "build");
  write_program(fs::path(dir.path()) / "build" / "velto", "0.1.0");
  // The running copy sits in dir/build, with no version folder and no `current` link, so the
  // updater refuses it, and the installed layout under opt stays as it was.
  UpdaterService updater(updater_settings(config, fs::path(dir.path()) / "build" / "velto"));
  EXPECT_NE(silent_update(updater).find("not installed from a package"), std::string::npos);
  expect_untouched();
}

TEST_F(UpdateFlow, CommandsNeedACheckedUpdateAndTheStrictConfigurationRefusesLoopbackHttp) {
  auto updater = service();
  // Rid 7 was never returned by a check.
  EXPECT_EQ(call(*updater, "download_and_install", {{"rid", 7}})["err"],
            "no update with id 7 was found by a check");
  // install needs the same rid to have been downloaded first.
  EXPECT_EQ(call(*updater, "install", {{"rid", 7}})["err"], "the update with id 7 has not been downloaded");
  // A missing rid fails the argument check before the updater runs.
  EXPECT_EQ(call(*updater, "download", json::object())["err"],
            "invalid args `rid` for command `plugin:updater|download`: expected a whole number");

  // The compiled-in configuration never speaks plain http, not even to this machine.
  server.set(description_path(), {204, ""});
  AppConfig config = generate_context();
  // allow_loopback_http stays as compiled in, so a plain http endpoint is refused even on this
  // machine.
  config.updater.endpoints = {server.url("/velto/{{target}}/{{arch}}/{{current_version}}")};
  UpdaterService strict(updater_settings(config, root / "velto-0.1.0" / "bin" / "velto"));
  EXPECT_NE(silent_update(strict).find("is not https"), std::string::npos);
  // The refusal comes before any request: the server records none.
  EXPECT_TRUE(server.requested().empty());
}

}  // namespace
}  // namespace velto
