#pragma once
// The page of window `main`: a transparent WebKitWebView on the program's own secure origin,
// served from the embedded asset table with its content security policy (page_policy.h), with persistent storage, the "velto" script message
// handler that carries commands, and events evaluated into the page. Main thread only, unless a
// method says otherwise.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "base/command_request.h"
#include "base/main_thread.h"
#include "platform/asset_table.h"

namespace velto {

// Test seam of the window suites: while the environment variable VELTO_TEST_LAYOUT is set, the page
// is started with window.__veltoLayoutProbe = true (a fixed script of the program's own) and WebKit
// writes its console messages to standard error, where the page then reports the rectangles of what
// it shows (ui/src/layoutProbe.ts). Nothing of the variable's value reaches the page.
inline constexpr const char* kLayoutProbeVariable = "VELTO_TEST_LAYOUT";

// The origin the page is served from; nothing else is answered by the bridge.
inline constexpr const char* kPageScheme = "velto-app";
inline constexpr const char* kPageOrigin = "velto-app://localhost";

struct WebPageOptions {
  std::span<const EmbeddedAsset> assets;
  std::string data_directory;   // persistent storage (localStorage, IndexedDB)
  std::string cache_directory;
  std::string cloud_origin;  // besides its own origin, the one origin the page may connect to
};

// Hands one page request on; it is always settled through its responder.
using BridgeHandler = std::function<void(CommandRequest)>;

class WebPage {
 public:
  WebPage(WebPageOptions options, BridgeHandler handler, MainThread& main_thread);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  // Loads `path` (e.g. "index.html") of the program's own origin.
  void load(const std::string& path);

  // Calls the page's event hook with `event` and `payload` (JSON text). A payload that is not valid
  // JSON is dropped with a line on standard error; nothing reaches a page of another origin.
  void emit_event(std::string_view event, const std::string& payload);

  // True when the view shows a page of the program's own origin.
  bool shows_own_origin() const;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebPageOptions options_;
  BridgeHandler handler_;
  MainThread& main_thread_;
  WebKitWebContext* context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::set<std::string, std::less<>> reported_missing_;  // each missing asset is named once
};

// True when `uri` belongs to the program's own origin.
bool is_own_origin(std::string_view uri);

}  // namespace velto
