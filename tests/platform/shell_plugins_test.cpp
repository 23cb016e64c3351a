// The shell's own commands that need no window: capability check, deep links, paths, opener.

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/shell_plugins.h"
#include "shell_command_call.h"

namespace velto {
namespace {

using nlohmann::json;

using testing::Answer;

// Fixture whose opener records each URL instead of opening it, and whose restart callback counts
// calls. The table test then checks both side effects after the answers.
class ShellPlugins : public ::testing::Test {
 protected:
  Answer call(const std::string& name, json args) { return testing::call_shell_command(context, name, std::move(args)); }

  AppConfig config = generate_context();
  DeepLinkState links;
  std::vector<std::string> opened;
  // Only URLs allowed by config.opener_scope reach this callback, so opened ends up holding just
  // the https one, not the file URL.
  Opener opener{config.opener_scope, [this](const std::string& url) -> Result<void> {
                  opened.push_back(url);
                  return {};
                }};
  int restarts = 0;
  // Restart increments restarts, so the table test can tell that plugin:process|restart called it
  // exactly once.
  ShellPluginContext context{&config, &links, &opener, nullptr, [this] { ++restarts; },
                             [](int) {}};
};

// Each case expects either an ok or an err answer. Comparing both optionals also checks that the
// other one stays empty.
TEST_F(ShellPlugins, AnswersByCommand) {
  struct Case {
    const char* name;
    json args;
    std::optional<json> ok;
    std::optional<json> err;
  };
  // dirname drops a trailing slash before taking the parent, so "/home/u/folder/" gives "/home/u".
  // "/" and a bare name have no parent and are rejected. extname answers without the dot, and ""
  // for a name without one. Commands the capability denies and commands the shell lacks get
  // different texts.
  const Case cases[] = {
      {"plugin:deep-link|get_current", json::object(), json(nullptr), {}},
      {"plugin:path|dirname", {{"path", "/home/u/clip.mp4"}}, json("/home/u"), {}},
      {"plugin:path|dirname", {{"path", "/home/u/folder/"}}, json("/home/u"), {}},
      {"plugin:path|dirname", {{"path", "/"}}, {}, json("path `/` has no parent folder")},
      {"plugin:path|dirname", {{"path", "clip.mp4"}}, {}, json("path `clip.mp4` has no parent folder")},
      {"plugin:path|dirname", json::object(), {}, json("invalid args `path` for command `plugin:path|dirname`: expected a string")},
      {"plugin:path|dirname", json(nullptr), {}, json("invalid args `path` for command `plugin:path|dirname`: expected a string")},
      {"plugin:path|basename", {{"path", "/home/u/clip.mp4"}}, json("clip.mp4"), {}},
      {"plugin:path|extname", {{"path", "/home/u/clip.mp4"}}, json("mp4"), {}},
      {"plugin:path|extname", {{"path", "/home/u/README"}}, json(""), {}},
      {"plugin:path|is_absolute", {{"path", "relative/x"}}, json(false), {}},
      {"plugin:opener|open_url", {{"url", "https://example.com/a"}}, json(nullptr), {}},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, {}, json("not allowed to open url file:///etc/passwd")},
      {"plugin:app|version", json::object(), json("0.1.0"), {}},
      {"plugin:event|unlisten", json::object(), json(nullptr), {}},
      {"plugin:process|restart", json::object(), json(nullptr), {}},
      {"plugin:webview|create_webview_window", json::object(), {}, json("plugin:webview|create_webview_window not allowed by the capability")},
      {"plugin:image|new", json::object(), {}, json("plugin:image|new not allowed by the capability")},
      {"plugin:tray|new", json::object(), {}, json("plugin:tray|new is not available in this shell")},
      {"plugin:dialog|open", {{"options", 3}}, {}, json("invalid args `options` for command `plugin:dialog|open`: dialog options must be an object")},
      {"plugin:dialog|message", json::object(), {}, json("invalid args `message` for command `plugin:dialog|message`: expected a string")},
  };
  for (const auto& c : cases) {
    // Args are streamed too, because several cases share a command name.
    const Answer a = call(c.name, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(a.err, c.err) << c.name << " " << c.args;
  }
  // Only the allowed URL reached the opener.
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a"});
  // Restart ran once, from the single process|restart case.
  EXPECT_EQ(restarts, 1);
}

// After two accepted links, get_current answers only the latest, wrapped in a list. A second call
// answers null because the first call consumed the link.
TEST_F(ShellPlugins, CurrentLinkIsTheLastAcceptedAndAnsweredOnce) {
  links.accept("velto://auth-callback?token=old", {});
  links.accept("velto://auth-callback?token=x", {});
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()).ok, json({"velto://auth-callback?token=x"}));
  EXPECT_EQ(call("plugin:deep-link|get_current", json::object()).ok, json(nullptr));
}

// A dialog that "chooses" fixed files at once.
class ChosenFiles final : public Dialogs {
 public:
  explicit ChosenFiles(json files) : files_(std::move(files)) {}
  // Each callback runs at once, whatever the options: open and save answer the fixed files, and
  // message answers true.
  void open(const FileDialogOptions&, std::function<void(json)> done) override { done(files_); }
  void save(const FileDialogOptions&, std::function<void(json)> done) override { done(files_); }
  void message(const std::string&, const std::string&, std::function<void(json)> done) override { done(true); }

 private:
  json files_;
};

// File names are bytes: one that is not UTF-8 reaches the page with its undecodable bytes replaced
// (U+FFFD), beside the other chosen files, instead of ending the program.
TEST_F(ShellPlugins, ChosenFileNamesThatAreNotUtf8AreAnswered) {
  ChosenFiles chosen(json{"/home/u/caf\xe9.mp4", "/home/u/ok.mp4"});
  context.dialogs = &chosen;
  // multiple is true, so the answer is a list.
  const Answer a = call("plugin:dialog|open", {{"options", {{"multiple", true}}}});
  // The bad byte comes back as the UTF-8 form of U+FFFD, and the valid name is unchanged.
  EXPECT_EQ(a.ok, json({"/home/u/caf\xef\xbf\xbd.mp4", "/home/u/ok.mp4"}));
  EXPECT_FALSE(a.err);
}

TEST(FileDialogOptions, ReadsThePagesOptions) {
  // The page nests its options under "options", and defaultPath fills default_path.
  auto read = read_file_dialog_options(
      {{"options",
        {{"multiple", true}, {"directory", false}, {"defaultPath", "/home/u"},
         {"filters", {{{"name", "Media"}, {"extensions", {"mp4", "png"}}}}}}}});
  ASSERT_TRUE(std::holds_alternative<FileDialogOptions>(read));
  const auto& o = std::get<FileDialogOptions>(read);
  EXPECT_TRUE(o.multiple);
  EXPECT_FALSE(o.directory);
  EXPECT_EQ(o.default_path, "/home/u");
  ASSERT_EQ(o.filters.size(), 1u);
  EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"mp4", "png"}));

  // Null args, or null options, give default options rather than an error.
  EXPECT_TRUE(std::holds_alternative<FileDialogOptions>(read_file_dialog_options(json(nullptr))));
  EXPECT_TRUE(std::holds_alternative<FileDialogOptions>(read_file_dialog_options({{"options", nullptr}})));
  // A string for a flag, a string for the filter list, a filter without extensions or a number for
  // the options each give an error text.
  for (const json& bad : {json{{"options", {{"multiple", "yes"}}}}, json{{"options", {{"filters", "mp4"}}}},
                          json{{"options", {{"filters", {{{"name", "x"}}}}}}}, json{{"options", 3}}}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(read_file_dialog_options(bad))) << bad;
  }
}

// scripted_open_answer reads a JSON text as the chosen paths and shapes them as the dialog would
// for the given multiple flag.
TEST(ScriptedOpenDialog, AnswersWithTheGivenPathsInTheDialogsForm) {
  struct Case {
    const char* value;
    bool multiple;
    json answer;
    bool error;
  };
  // With multiple false a list gives its first path, and with true a single string is wrapped in a
  // list. null and an empty list mean nothing was chosen. Text that is not JSON, a non-string in
  // the list or an object sets the error and answers null.
  const Case cases[] = {
      {R"(["/m/a.mp4", "/m/b.wav"])", true, json{"/m/a.mp4", "/m/b.wav"}, false},
      {R"(["/m/a.mp4", "/m/b.wav"])", false, json("/m/a.mp4"), false},
      {R"("/m")", false, json("/m"), false},
      {R"("/m/a.mp4")", true, json{"/m/a.mp4"}, false},
      {"null", true, json(nullptr), false},
      {"[]", false, json(nullptr), false},
      {"/m/a.mp4", true, json(nullptr), true},
      {R"(["/m/a.mp4", 3])", true, json(nullptr), true},
      {R"({"path": "/m"})", false, json(nullptr), true},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(scripted_open_answer(c.value, c.multiple, &error), c.answer) << c.value << " multiple=" << c.multiple;
    // Only whether an error text was written is checked, not its wording.
    EXPECT_EQ(!error.empty(), c.error) << c.value;
  }
}

}  // namespace
}  // namespace velto
