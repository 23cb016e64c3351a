/*
 * Pins the generated application config and the shell command allow-list. The config checks cover
 * identity, the opener's link scopes, the single main window's sizes and flags, the deep-link
 * scheme and the updater endpoint and key. The allow-list must be sorted, hold no duplicates, and
 * match only exact command names.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_config.h"
#include "config/capability.h"

namespace velto {
namespace {

TEST(AppConfig, MainWindowAndIdentity) {
  const AppConfig c = generate_context();
  EXPECT_EQ(c.product_name, "Velto");
  EXPECT_EQ(c.package_name, "orun-desktop");
  EXPECT_EQ(c.identifier, "com.kestrum.Velto");
  EXPECT_EQ(c.version, "0.1.0");
  // The opener may reach only mail, phone and web links.
  EXPECT_EQ(c.opener_scope, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Velto");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_TRUE(w.resizable);
  EXPECT_EQ(w.width, 1280u);
  EXPECT_EQ(w.height, 800u);
  EXPECT_EQ(w.min_width, 960u);
  EXPECT_EQ(w.min_height, 600u);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_EQ(c.deep_link_schemes, std::vector<std::string>{"velto"});
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  // The endpoint's host is left unchecked; its path must carry the three template placeholders
  // exactly as written.
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/velto/{{target}}/{{arch}}/{{current_version}}"));
  // Only the key's length is pinned, not its contents.
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
}

TEST(Capability, AllowListHoldsExactlyTheGrantedCommands) {
  auto all = allowed_shell_commands();
  EXPECT_EQ(all.size(), 99u);  // the shell modules' and plugins' 96, and the secret store's 3
  // On a sorted list adjacent_find catches any repeat, so this check and the next together prove
  // every command appears once.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

  struct Case {
    const char* command;
    bool allowed;
  };
  // Matching is exact: a change of case, a trailing space or a missing "plugin:" prefix is
  // refused.
  const Case cases[] = {
      // what the page calls
      {"plugin:deep-link|get_current", true},
      {"plugin:dialog|open", true},
      {"plugin:path|dirname", true},
      {"plugin:opener|open_url", true},
      {"plugin:updater|check", true},
      {"plugin:updater|download_and_install", true},
      {"plugin:process|restart", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:resources|close", true},
      {"plugin:window|start_dragging", true},
      {"plugin:secret-store|get", true},
      {"plugin:secret-store|set", true},
      {"plugin:secret-store|delete", true},
      // nothing of the image and webview modules, nothing unknown
      {"plugin:webview|create_webview_window", false},
      {"plugin:image|new", false},
      {"plugin:window|set_size", false},
      {"plugin:dialog|OPEN", false},
      {"plugin:dialog|open ", false},
      {"dialog|open", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_shell_command_allowed(c.command), c.allowed) << c.command;
}

}  // namespace
}  // namespace velto
