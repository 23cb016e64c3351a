#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/key_file_text.h"
#include "platform/url_scheme_registration.h"
#include "temp_dir.h"

namespace velto {
namespace {

using testing::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Single quotes for /bin/sh.
std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

UrlSchemeRegistration registration_in(const TempDir& dir, const std::string& executable) {
  return {{"velto"}, "com.kestrum.Velto", "Velto", executable, dir.path() + "/data", dir.path() + "/config"};
}

TEST(KeyFileText, SetsOnlyTheGivenKey) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"", "[G]\nk=v\n"},
      {"[Other]\na=1\n", "[Other]\na=1\n\n[G]\nk=v\n"},
      {"[G]\nk=old\nx=1\n", "[G]\nk=v\nx=1\n"},
      {"[G]\n# k=comment\nx=1\n\n[H]\nk=2\n", "[G]\n# k=comment\nx=1\nk=v\n\n[H]\nk=2\n"},
      {"[G]\nkey=1\nk = old\n", "[G]\nkey=1\nk=v\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_key_file_value(c.before, "G", "k", "v"), c.after) << c.before;
}

TEST(KeyFileText, ExecQuotingFollowsTheDesktopEntryRules) {
  EXPECT_EQ(desktop_exec_quote("/usr/bin/velto"), "\"/usr/bin/velto\"");
  EXPECT_EQ(desktop_exec_quote("/a b/$x/100%"), "\"/a b/\\\\$x/100%%\"");
  EXPECT_EQ(desktop_exec_quote("/q\"`\\"), "\"/q\\\\\"\\\\`\\\\\\\\\"");
}

TEST(UrlSchemeRegistration, WritesTheEntryAndTheDefaultHandlerKeepingOtherLines) {
  TempDir dir;
  const std::string mimeapps = dir.path() + "/config/mimeapps.list";
  ASSERT_TRUE(write_file_atomically(mimeapps,
                                    "[Default Applications]\ntext/html=firefox.desktop\n"
                                    "x-scheme-handler/velto=old.desktop\n\n[Added Associations]\n"
                                    "image/png=gimp.desktop;\n"));
  ASSERT_TRUE(register_url_schemes(registration_in(dir, "/opt/velto/velto")));
  ASSERT_TRUE(register_url_schemes(registration_in(dir, "/opt/velto/velto")));  // idempotent

  EXPECT_EQ(slurp(mimeapps),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/velto=com.kestrum.Velto.desktop\n\n[Added Associations]\n"
            "image/png=gimp.desktop;\n");
  EXPECT_EQ(slurp(dir.path() + "/data/applications/com.kestrum.Velto.desktop"),
            "[Desktop Entry]\nType=Application\nName=Velto\nExec=\"/opt/velto/velto\" %u\n"
            "MimeType=x-scheme-handler/velto;\nNoDisplay=true\nTerminal=false\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/config")) {
    EXPECT_EQ(entry.path().filename(), "mimeapps.list");  // no temporary file left behind
  }
}

// A mimeapps.list kept as a link into a dotfiles folder stays a link; the file it leads to gets the
// handler line beside its other lines.
TEST(UrlSchemeRegistration, ALinkedMimeappsListStaysALink) {
  TempDir dir;
  const std::string target = dir.path() + "/dotfiles/mimeapps.list";
  ASSERT_TRUE(write_file_atomically(target, "[Default Applications]\ntext/html=firefox.desktop\n"));
  std::filesystem::create_directories(dir.path() + "/config");
  const std::string link = dir.path() + "/config/mimeapps.list";
  std::filesystem::create_symlink("../dotfiles/mimeapps.list", link);

  ASSERT_TRUE(register_url_schemes(registration_in(dir, "/opt/velto/velto")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(slurp(target),
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/velto=com.kestrum.Velto.desktop\n");
}

TEST(UrlSchemeRegistration, ErrorsAreReported) {
  TempDir dir;
  EXPECT_FALSE(register_url_schemes(registration_in(dir, "relative/velto")));
  // The config home is a file, so mimeapps.list cannot be written.
  ASSERT_TRUE(write_file_atomically(dir.path() + "/config", "not a folder"));
  auto r = register_url_schemes(registration_in(dir, "/opt/velto/velto"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("mimeapps.list"), std::string::npos) << r.error();
}

// A program whose file was replaced while it runs (an upgrade) is registered and restarted under
// its installed name, not under the kernel's " (deleted)" form of its link.
TEST(UrlSchemeRegistration, ProgramPathDropsTheMarkOfAReplacedFile) {
  TempDir dir;
  const std::string kept = dir.path() + "/odd (deleted)";
  std::ofstream(kept) << "a file that really has the marked name";
  struct Case {
    std::string link;
    std::string path;
  };
  const Case cases[] = {
      {"/opt/velto/velto", "/opt/velto/velto"},
      {dir.path() + "/velto (deleted)", dir.path() + "/velto"},
      {dir.path() + "/my apps/velto (deleted)", dir.path() + "/my apps/velto"},
      {kept, kept},
      {dir.path() + "/velto (deleted) x", dir.path() + "/velto (deleted) x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ordinary_executable_path(c.link), c.path) << c.link;

  auto self = current_executable_path();
  ASSERT_TRUE(self) << self.error();
  EXPECT_TRUE(std::filesystem::exists(*self)) << *self;
}

// The desktop's own tools find the handler and launch it with the URL, even from a folder whose
// name holds a space and a '$'.
TEST(UrlSchemeRegistration, DesktopLaunchesThePathWithTheUrl) {
  if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio not installed";
  TempDir dir;
  const std::string folder = dir.path() + "/my apps/$HOME x";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/fake velto";
  const std::string record = dir.path() + "/launched.txt";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << sh_quote(record) << "\n";
  }
  ::chmod(program.c_str(), 0755);
  ASSERT_TRUE(register_url_schemes(registration_in(dir, program)));

  const std::string env = "env XDG_DATA_HOME=" + sh_quote(dir.path() + "/data") +
                          " XDG_CONFIG_HOME=" + sh_quote(dir.path() + "/config") +
                          " XDG_DATA_DIRS=/nonexistent XDG_CONFIG_DIRS=/nonexistent ";
  const std::string query = dir.path() + "/query.txt";
  ASSERT_EQ(std::system((env + "gio mime x-scheme-handler/velto > " + sh_quote(query)).c_str()), 0);
  EXPECT_NE(slurp(query).find("Default application for “x-scheme-handler/velto”: com.kestrum.Velto.desktop"),
            std::string::npos)
      << slurp(query);

  const std::string desktop = dir.path() + "/data/applications/com.kestrum.Velto.desktop";
  ASSERT_EQ(std::system((env + "gio launch " + sh_quote(desktop) + " 'velto://auth-callback?token=x'").c_str()), 0);
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) ::usleep(25000);
  EXPECT_EQ(slurp(record), program + "\nvelto://auth-callback?token=x\n");
}

}  // namespace
}  // namespace velto
