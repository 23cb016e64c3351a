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

// Quoted only where the desktop-entry rules require it; the value-level escapes and '%' always.
TEST(KeyFileText, ExecQuotesTheProgramOnlyWhenTheRulesRequireIt) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/velto", "/usr/bin/velto"},
      {"/opt/Velto-0.1/velto_bin+x", "/opt/Velto-0.1/velto_bin+x"},
      {"/opt/100%/velto", "/opt/100%%/velto"},
      {"/a b/$x/100%", "\"/a b/\\\\$x/100%%\""},
      {"/q\"`\\", "\"/q\\\\\"\\\\`\\\\\\\\\""},
      {"/a~b/velto", "\"/a~b/velto\""},
      {"/a(b)/velto", "\"/a(b)/velto\""},
      {"/it's/velto", "\"/it's/velto\""},
      {"/tab\there", "\"/tab\\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_program(c.path), c.exec) << c.path;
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
            "[Desktop Entry]\nType=Application\nName=Velto\nExec=/opt/velto/velto %u\n"
            "MimeType=x-scheme-handler/velto;\nIcon=com.kestrum.Velto\nNoDisplay=true\nTerminal=false\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/config")) {
    EXPECT_EQ(entry.path().filename(), "mimeapps.list");  // no temporary file left behind
  }
}

// An installed program folder's hicolor set lands in the user's icon theme under the entry's icon
// name; a program run from elsewhere (a build folder) has none and is registered all the same.
TEST(UrlSchemeRegistration, InstallsTheIconSetOfAnInstalledProgram) {
  TempDir dir;
  const std::string folder = dir.path() + "/opt/velto-0.1.0";
  const std::vector<std::string> sizes = {"16x16", "32x32", "128x128", "256x256"};
  for (const auto& size : sizes) {
    ASSERT_TRUE(write_file_atomically(folder + "/share/icons/hicolor/" + size + "/apps/com.kestrum.Velto.png",
                                      "png of " + size + std::string(1, '\0') + "bytes"));
  }
  ASSERT_TRUE(write_file_atomically(folder + "/share/icons/hicolor/48x48/apps/other.png", "not ours"));
  ASSERT_TRUE(register_url_schemes(registration_in(dir, folder + "/bin/velto")));
  for (const auto& size : sizes) {
    EXPECT_EQ(slurp(dir.path() + "/data/icons/hicolor/" + size + "/apps/com.kestrum.Velto.png"),
              "png of " + size + std::string(1, '\0') + "bytes")
        << size;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data/icons/hicolor/48x48"));

  TempDir bare;
  ASSERT_TRUE(register_url_schemes(registration_in(bare, "/opt/velto/velto")));
  EXPECT_FALSE(std::filesystem::exists(bare.path() + "/data/icons"));
  EXPECT_NE(slurp(bare.path() + "/data/applications/com.kestrum.Velto.desktop").find("Icon=com.kestrum.Velto\n"),
            std::string::npos);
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

// Registers a stand-in program at `program` (a script that records how it was started) and opens
// a link through `launcher` in the registration's folders; returns what the program recorded.
std::string launch_registered(const TempDir& dir, const std::string& program, const std::string& launcher) {
  std::filesystem::create_directories(std::filesystem::path(program).parent_path());
  const std::string record = dir.path() + "/launched.txt";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << sh_quote(record) << "\n";
  }
  ::chmod(program.c_str(), 0755);
  EXPECT_TRUE(register_url_schemes(registration_in(dir, program)));

  // Only this test's folders; xdg-open as on a desktop it does not know, with no browser to fall
  // back on, so only the registered handler can answer.
  const std::string env = "env XDG_DATA_HOME=" + sh_quote(dir.path() + "/data") +
                          " XDG_CONFIG_HOME=" + sh_quote(dir.path() + "/config") +
                          " XDG_DATA_DIRS=/nonexistent XDG_CONFIG_DIRS=/nonexistent"
                          " XDG_CURRENT_DESKTOP=X-Generic DISPLAY=:velto-test BROWSER=/bin/false ";
  const std::string output = dir.path() + "/launcher.txt";
  const int status = std::system(
      (env + launcher + " 'velto://auth-callback?token=x' > " + sh_quote(output) + " 2>&1").c_str());
  EXPECT_EQ(status, 0) << launcher << ": " << slurp(output);
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) ::usleep(25000);
  return slurp(record);
}

// The desktop's own tools find the handler and launch it with the URL: GIO for any program path,
// even one whose folder names hold a space and a '$', and Debian's xdg-open (which splits Exec on
// blanks and does not unquote) for every path that needs no quotes.
TEST(UrlSchemeRegistration, DesktopLaunchesThePathWithTheUrl) {
  struct Case {
    const char* tool;
    const char* launcher;
    const char* program;  // under the test's folder
  };
  const Case cases[] = {
      {"gio", "gio open", "/bin/velto"},
      {"gio", "gio open", "/my apps/$HOME x/fake velto"},
      {"xdg-open", "xdg-open", "/bin/velto"},
      {"xdg-open", "xdg-open", "/Velto-0.1/velto_bin+x"},
  };
  for (const auto& c : cases) {
    if (std::system(("command -v " + std::string(c.tool) + " >/dev/null 2>&1").c_str()) != 0) {
      ADD_FAILURE() << c.tool << " is not installed (scripts/setup installs it)";
      continue;
    }
    TempDir dir;
    const std::string program = dir.path() + c.program;
    EXPECT_EQ(launch_registered(dir, program, c.launcher), program + "\nvelto://auth-callback?token=x\n")
        << c.launcher << " " << c.program;
  }

  // GIO names the registered entry as the scheme's default (it lists only programs that exist).
  TempDir dir;
  const std::string program = dir.path() + "/velto";
  std::ofstream(program) << "#!/bin/sh\n";
  ::chmod(program.c_str(), 0755);
  ASSERT_TRUE(register_url_schemes(registration_in(dir, program)));
  const std::string query = dir.path() + "/query.txt";
  const std::string env = "env XDG_DATA_HOME=" + sh_quote(dir.path() + "/data") +
                          " XDG_CONFIG_HOME=" + sh_quote(dir.path() + "/config") +
                          " XDG_DATA_DIRS=/nonexistent XDG_CONFIG_DIRS=/nonexistent ";
  ASSERT_EQ(std::system((env + "gio mime x-scheme-handler/velto > " + sh_quote(query)).c_str()), 0);
  EXPECT_NE(slurp(query).find("Default application for “x-scheme-handler/velto”: com.kestrum.Velto.desktop"),
            std::string::npos)
      << slurp(query);
}

}  // namespace
}  // namespace velto
