#include "platform/web_page.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/request_limits.h"
#include "model/json_parse.h"
#include "platform/link_clicks.h"
#include "platform/page_policy.h"

namespace velto {

namespace {

// Settles one page promise. resolve/reject may come from any thread; the reply is a WebKit object,
// so it is answered (at once when settled there, else through a posted job) and released on the
// main thread.
//
// WebKit reads a reply's value only in the script context it currently shares for bridge messages
// (the one the request's value came in). It lets that context go after some seconds without
// messages and makes a new one for the next: a reply built in the old context after that (an open
// dialog the user kept open for a while) corrupts WebKit's heap. So the request's context is held
// weakly, never kept alive: while it lives it is still the shared one, and once gone, a script
// evaluated in the page gives a value in the context WebKit shares now.
class BridgeResponder final : public Responder {
 public:
  BridgeResponder(MainThread& main_thread, WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view)
      : state_(std::make_shared<State>(main_thread, reply, context, view)) {}

  ~BridgeResponder() override {
    // A request dropped without an answer would leave the page waiting for ever.
    if (!state_->settled.load()) reject("command ended without an answer");
  }

  void resolve(std::string body) override {
    if (nlohmann::json::accept(body)) {
      settle("{\"ok\":" + body + "}");
    } else {
      settle(nlohmann::json{{"err", "command answered with invalid JSON"}}.dump());
    }
  }

  // A rejection text may quote a file name that is not UTF-8: its bytes become U+FFFD rather than
  // an exception on whichever thread rejects.
  void reject(nlohmann::json value) override {
    settle(nlohmann::json{{"err", std::move(value)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  struct State {
    State(MainThread& mt, WebKitScriptMessageReply* r, JSCContext* c, WebKitWebView* v)
        : main_thread(mt), reply(webkit_script_message_reply_ref(r)) {
      g_weak_ref_init(&context, c);
      g_weak_ref_init(&view, v);
    }
    ~State() {
      g_weak_ref_clear(&context);
      g_weak_ref_clear(&view);
      auto release = [reply_ = reply] { webkit_script_message_reply_unref(reply_); };
      if (main_thread.is_current()) {
        release();
      } else {
        main_thread.post(release);
      }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    MainThread& main_thread;
    WebKitScriptMessageReply* reply;
    GWeakRef context;  // the context the request came in, while WebKit still shares it
    GWeakRef view;
    std::atomic<bool> settled{false};
  };

  // What waits for a value in WebKit's current context.
  struct Pending {
    std::shared_ptr<State> state;
    std::string json;
  };

  void settle(std::string json) {
    if (state_->settled.exchange(true)) return;  // exactly one answer takes effect
    if (state_->main_thread.is_current()) {
      // At once: a handler that answers straight away does so while the request's context lives.
      answer(state_, std::move(json));
      return;
    }
    state_->main_thread.post([state = state_, json = std::move(json)]() mutable { answer(std::move(state), std::move(json)); });
  }

  // Main thread.
  static void answer(std::shared_ptr<State> state, std::string json) {
    if (auto* context = static_cast<JSCContext*>(g_weak_ref_get(&state->context)); context != nullptr) {
      return_in(*state, context, json);
      g_object_unref(context);
      return;
    }
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&state->view));
    if (view == nullptr) {
      webkit_script_message_reply_return_error_message(state->reply, "bridge: the page is gone");
      return;
    }
    // The callback takes the pending answer back (on_current_context).
    auto pending = std::make_unique<Pending>(Pending{std::move(state), std::move(json)});
    webkit_web_view_evaluate_javascript(view, "null", -1, nullptr, nullptr, nullptr, on_current_context,
                                        pending.release());
    g_object_unref(view);
  }

  static void on_current_context(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
      std::cerr << "bridge: cannot answer a request: " << (error != nullptr ? error->message : "no script context")
                << "\n";
      webkit_script_message_reply_return_error_message(pending->state->reply, "bridge: cannot build the answer");
      if (error != nullptr) g_error_free(error);
      return;
    }
    return_in(*pending->state, jsc_value_get_context(value), pending->json);
    g_object_unref(value);
  }

  static void return_in(State& state, JSCContext* context, const std::string& json) {
    JSCValue* value = jsc_value_new_from_json(context, json.c_str());
    if (value != nullptr) {
      webkit_script_message_reply_return_value(state.reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(state.reply, "bridge: cannot build the answer");
    }
  }

  std::shared_ptr<State> state_;
};

std::string own_url(const std::string& path) {
  return std::string(kPageOrigin) + (path.starts_with('/') ? "" : "/") + path;
}

}  // namespace

bool is_own_origin(std::string_view uri) {
  const std::string_view origin = kPageOrigin;
  return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                     uri[origin.size()] == '?' || uri[origin.size()] == '#');
}

WebPage::WebPage(WebPageOptions options, BridgeHandler handler, MainThread& main_thread)
    : options_(std::move(options)),
      handler_(std::move(handler)),
      main_thread_(main_thread) {
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, kPageScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure, so that localStorage and IndexedDB work; CORS-enabled for module scripts.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  session_ = webkit_network_session_new(options_.data_directory.c_str(), options_.cache_directory.c_str());
  webkit_network_session_set_persistent_credential_storage_enabled(session_, FALSE);

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "velto", nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::velto", G_CALLBACK(on_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "network-session", session_,
                                       "user-content-manager", content_, nullptr));
  g_object_ref_sink(view_);
  const GdkRGBA clear{0.0f, 0.0f, 0.0f, 0.0f};
  webkit_web_view_set_background_color(view_, &clear);
  WebKitUserScript* links = webkit_user_script_new(kLinkClickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, links);
  webkit_user_script_unref(links);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (std::getenv(kLayoutProbeVariable) != nullptr) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    WebKitUserScript* probe = webkit_user_script_new(
        "window.__veltoLayoutProbe = true;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, probe);
    webkit_user_script_unref(probe);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
}

WebPage::~WebPage() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(session_);
  g_object_unref(context_);
}

void WebPage::load(const std::string& path) { webkit_web_view_load_uri(view_, own_url(path).c_str()); }

bool WebPage::shows_own_origin() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_own_origin(uri);
}

void WebPage::emit_event(std::string_view event, const std::string& payload) {
  if (!nlohmann::json::accept(payload)) {
    std::cerr << "bridge: dropped event " << event << " with a payload that is not JSON\n";
    return;
  }
  if (!shows_own_origin()) return;
  const std::string script = "window.__veltoBridge && window.__veltoBridge.emit(" +
                             nlohmann::json(std::string(event)).dump() + ", " + payload + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebPage::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<WebPage*>(self_ptr);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view asked = path != nullptr ? path : "/";
  auto asset = load_asset(self->options_.assets, asked);
  if (!asset || !asset->has_value()) {
    const bool missing = asset.ok();
    // A page file the program does not carry leaves an empty window: say which one, once.
    const std::string name = asked.empty() || asked == "/" ? "/index.html" : std::string(asked);
    if (self->reported_missing_.insert(name).second) {
      std::cerr << "page: " << (missing ? "missing asset " + name : "cannot load asset " + name + ": " + asset.error())
                << "\n";
    }
    GError* error = g_error_new(G_IO_ERROR, missing ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_FAILED, "%s",
                                missing ? "no such asset" : asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  LoadedAsset& loaded = **asset;
  const auto size = static_cast<gint64>(loaded.bytes.size());
  GBytes* bytes = g_bytes_new(loaded.bytes.data(), loaded.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, loaded.mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  if (loaded.mime_type.starts_with("text/html")) {
    // Served with the page itself, before any of its scripts runs; the response takes the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                page_content_security_policy(loaded.bytes, self->options_.cloud_origin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean WebPage::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self_ptr) {
  auto* self = static_cast<WebPage*>(self_ptr);
  auto responder = std::make_unique<BridgeResponder>(self->main_thread_, reply, jsc_value_get_context(value), self->view_);
  if (!self->shows_own_origin()) {
    responder->reject("bridge: requests are answered only for the program's own pages");
    return TRUE;
  }
  char* text = jsc_value_to_json(value, 0);
  const std::size_t text_size = text != nullptr ? std::strlen(text) : 0;
  if (text_size > kMaxRequestBytes) {
    g_free(text);
    responder->reject("bridge: " + request_too_large_text());
    return TRUE;
  }
  // The same reader as every other request: nesting deeper than the readers walk is refused too.
  auto parsed = text != nullptr ? model::parse_json(text) : Result<nlohmann::json>(nlohmann::json());
  g_free(text);
  nlohmann::json message = parsed ? std::move(*parsed) : nlohmann::json();
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder->reject("bridge: a request needs {cmd: <string>, args}");
    return TRUE;
  }
  CommandRequest request;
  request.name = message["cmd"].get<std::string>();
  request.args = message.contains("args") ? std::move(message["args"]) : nlohmann::json(nullptr);
  request.responder = std::move(responder);
  self->handler_(std::move(request));
  return TRUE;
}

gboolean WebPage::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = uri_text != nullptr ? uri_text : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && (is_own_origin(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The view stays on its own origin and opens no second window. Links that belong in the system
  // browser were sent there by the page's click handling (link_clicks.h) before any navigation.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace velto
