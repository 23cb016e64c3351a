/*
 * Answers the shell's own "plugin:" commands from one fixed table that maps each command name to a
 * handler. handle_shell_command checks the capability first, then looks the name up and calls the
 * handler with the shared context and the request. Most handlers answer through the request's
 * responder at once; dialog handlers move the responder into a callback that answers when the
 * dialog closes, and updater handlers move the whole request into the updater.
 */
#include "platform/shell_plugins.h"

#include <filesystem>
#include <map>
#include <memory>

#include "config/capability.h"
#include "platform/request_args.h"

namespace velto {

namespace {

using Handler = void (*)(const ShellPluginContext&, CommandRequest&);

// File names are bytes, not always UTF-8: undecodable bytes become U+FFFD rather than an
// exception out of a GTK callback.
std::string json_text(const nlohmann::json& value) {
  // An indent of -1 gives compact one-line JSON, and ensure_ascii false keeps non-ASCII text as
  // UTF-8 instead of escaping it.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void resolve_json(CommandRequest& request, const nlohmann::json& value) { request.responder->resolve(json_text(value)); }

// Dialog answers arrive later; the responder moves into the callback.
std::function<void(nlohmann::json)> answer_later(CommandRequest& request) {
  // From here the request's responder is empty, so the caller must not use r.responder again; the
  // shared_ptr lets the std::function be copied while all copies answer through one responder.
  std::shared_ptr<Responder> responder(std::move(request.responder));
  return [responder](nlohmann::json answer) { responder->resolve(json_text(answer)); };
}

// A link is answered once: a page that asks again (a reload) does not sign in with it twice.
void get_current(const ShellPluginContext& c, CommandRequest& r) {
  // When no link is waiting, the page gets JSON null rather than a rejection.
  auto current = c.deep_links->take_current();
  resolve_json(r, current ? nlohmann::json(*current) : nlohmann::json(nullptr));
}

using FileDialog = void (Dialogs::*)(const FileDialogOptions&, std::function<void(nlohmann::json)>);

void file_dialog(const ShellPluginContext& c, CommandRequest& r, FileDialog show) {
  // A request without args is read as JSON null, so read_file_dialog_options decides whether that
  // is acceptable; its error text becomes a rejection that names the command.
  auto options = read_file_dialog_options(r.args.value_or(nullptr));
  if (auto* error = std::get_if<std::string>(&options)) {
    r.responder->reject("invalid args `options` for command `" + r.name + "`: " + *error);
    return;
  }
  (c.dialogs->*show)(std::get<FileDialogOptions>(options), answer_later(r));
}

void dialog_open(const ShellPluginContext& c, CommandRequest& r) { file_dialog(c, r, &Dialogs::open); }
void dialog_save(const ShellPluginContext& c, CommandRequest& r) { file_dialog(c, r, &Dialogs::save); }

void dialog_message(const ShellPluginContext& c, CommandRequest& r) {
  std::string message;
  if (!string_arg(r, "message", message)) return;
  std::string title;
  // The title is optional: a missing title, or one that is not a string, gives an empty title
  // instead of a rejection.
  if (r.args->contains("title") && (*r.args)["title"].is_string()) title = (*r.args)["title"].get<std::string>();
  c.dialogs->message(title, message, answer_later(r));
}

void open_url(const ShellPluginContext& c, CommandRequest& r) {
  std::string url;
  if (!string_arg(r, "url", url)) return;
  // A failed open rejects with the opener's own error text; only success answers null.
  if (auto opened = c.opener->open_url(url); !opened) {
    r.responder->reject(opened.error());
    return;
  }
  r.responder->resolve("null");
}

template <class F>
void path_op(CommandRequest& r, F f) {
  std::string path;
  if (!string_arg(r, "path", path)) return;
  // The lambda's result, a string or a bool, is turned into JSON and resolved.
  resolve_json(r, f(std::filesystem::path(path)));
}

void dirname(const ShellPluginContext&, CommandRequest& r) {
  std::string path;
  if (!string_arg(r, "path", path)) return;
  std::filesystem::path p(path);
  // "/" fails for lacking a relative part and "file" for lacking a parent, so both reject; "/a/b"
  // gives "/a" and "a/b" gives "a".
  if (!p.has_relative_path() || !p.has_parent_path()) {
    r.responder->reject("path `" + path + "` has no parent folder");
    return;
  }
  // "/a/b/" names the folder b, whose parent is /a.
  if (!p.has_filename()) p = p.parent_path();
  resolve_json(r, p.parent_path().string());
}

void basename(const ShellPluginContext&, CommandRequest& r) {
  // A trailing slash names the folder itself: "/a/b/" gives "b", while "/a/b.txt" gives "b.txt".
  path_op(r, [](std::filesystem::path p) { return (p.has_filename() ? p : p.parent_path()).filename().string(); });
}

void extname(const ShellPluginContext&, CommandRequest& r) {
  path_op(r, [](const std::filesystem::path& p) {
    const std::string ext = p.extension().string();
    // extension() keeps the dot, which is dropped here: "x.tar.gz" gives "gz" and "README" gives
    // "".
    return ext.empty() ? ext : ext.substr(1);
  });
}

void is_absolute(const ShellPluginContext&, CommandRequest& r) {
  path_op(r, [](const std::filesystem::path& p) { return p.is_absolute(); });
}

void restart(const ShellPluginContext& c, CommandRequest& r) {
  // The answer goes out first, and only then is the restart requested.
  r.responder->resolve("null");
  c.request_restart();
}

void exit_app(const ShellPluginContext& c, CommandRequest& r) {
  int code = 0;
  // A missing or non-object args value, or a code that is not an integer, leaves the exit code at
  // 0.
  if (r.args && r.args->is_object() && r.args->contains("code") && (*r.args)["code"].is_number_integer()) {
    code = (*r.args)["code"].get<int>();
  }
  r.responder->resolve("null");
  c.request_exit(code);
}

// Events reach the page through its own hook; a listener registration needs no state here.
void listen(const ShellPluginContext&, CommandRequest& r) {
  static int next_id = 0;
  // Each call gives the next id (1, 2, 3, and so on), counted for the program's whole run;
  // unlisten answers null without looking at the id.
  resolve_json(r, ++next_id);
}

void answer_null(const ShellPluginContext&, CommandRequest& r) { r.responder->resolve("null"); }

template <void (UpdaterService::*Command)(CommandRequest)>
void updater_command(const ShellPluginContext& c, CommandRequest& r) {
  // Without an updater, these commands reject with the same text as a command this shell does not
  // provide.
  if (c.updater == nullptr) {
    r.responder->reject(r.name + " is not available in this shell");
    return;
  }
  (c.updater->*Command)(std::move(r));
}

void app_name(const ShellPluginContext& c, CommandRequest& r) { resolve_json(r, c.config->product_name); }
void app_version(const ShellPluginContext& c, CommandRequest& r) { resolve_json(r, c.config->version); }
void app_identifier(const ShellPluginContext& c, CommandRequest& r) { resolve_json(r, c.config->identifier); }

const std::map<std::string, Handler, std::less<>>& handlers() {
  // Built once, on first use; std::less<> lets find take the name without building a second key. A
  // name the capability allows but this table lacks rejects as not available.
  static const std::map<std::string, Handler, std::less<>> table = {
      {"plugin:app|identifier", app_identifier},
      {"plugin:app|name", app_name},
      {"plugin:app|version", app_version},
      {"plugin:deep-link|get_current", get_current},
      {"plugin:dialog|message", dialog_message},
      {"plugin:dialog|open", dialog_open},
      {"plugin:dialog|save", dialog_save},
      {"plugin:event|listen", listen},
      {"plugin:event|unlisten", answer_null},
      {"plugin:opener|open_url", open_url},
      {"plugin:path|basename", basename},
      {"plugin:path|dirname", dirname},
      {"plugin:path|extname", extname},
      {"plugin:path|is_absolute", is_absolute},
      {"plugin:process|exit", exit_app},
      {"plugin:process|restart", restart},
      {"plugin:resources|close", answer_null},
      {"plugin:secret-store|delete", [](const ShellPluginContext& c, CommandRequest& r) { secret_store_delete(c.secrets, r); }},
      {"plugin:secret-store|get", [](const ShellPluginContext& c, CommandRequest& r) { secret_store_get(c.secrets, r); }},
      {"plugin:secret-store|set", [](const ShellPluginContext& c, CommandRequest& r) { secret_store_set(c.secrets, r); }},
      {"plugin:updater|check", updater_command<&UpdaterService::check>},
      {"plugin:updater|download", updater_command<&UpdaterService::download>},
      {"plugin:updater|download_and_install", updater_command<&UpdaterService::download_and_install>},
      {"plugin:updater|install", updater_command<&UpdaterService::install>},
  };
  return table;
}

}  // namespace

// This checks only the prefix; whether the command may run is decided in handle_shell_command.
bool is_shell_command(const std::string& name) { return name.starts_with("plugin:"); }

void handle_shell_command(const ShellPluginContext& context, CommandRequest request) {
  // The capability comes before the table, so a name that is both unknown and refused rejects as
  // not allowed.
  if (!is_shell_command_allowed(request.name)) {
    request.responder->reject(request.name + " not allowed by the capability");
    return;
  }
  auto it = handlers().find(request.name);
  if (it == handlers().end()) {
    request.responder->reject(request.name + " is not available in this shell");
    return;
  }
  // The handler takes the request by reference; handlers that move its responder or the request
  // itself leave it empty afterwards.
  it->second(context, request);
}

}  // namespace velto
