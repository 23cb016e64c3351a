#include "platform/app_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/drop_target_shape.h"
#include "platform/glib_main_thread.h"
#include "platform/gtk_dialogs.h"
#include "platform/handover_server.h"
#include "platform/line_throttle.h"
#include "platform/opener.h"
#include "platform/preview_picture.h"
#include "platform/shell_plugins.h"
#include "platform/single_instance.h"
#include "platform/url_scheme_registration.h"
#include "platform/web_page.h"
#include "platform/xdg_dirs.h"

namespace velto {

namespace {

constexpr const char* kDeepLinkEvent = "deep-link://new-url";

class MainWindow final : public AppWindow {
 public:
  MainWindow(std::string label, GtkWindow* window, GtkWidget* content, std::shared_ptr<PreviewPicture> preview)
      : label_(std::move(label)), window_(window), content_(content), preview_(std::move(preview)) {}

  const std::string& label() const override { return label_; }
  PhysicalSize inner_size() const override {
    const int scale = gtk_widget_get_scale_factor(content_);
    return {static_cast<std::uint32_t>(std::max(0, gtk_widget_get_width(content_) * scale)),
            static_cast<std::uint32_t>(std::max(0, gtk_widget_get_height(content_) * scale))};
  }
  void unminimize() override { gtk_window_unminimize(window_); }
  void set_focus() override { gtk_window_present(window_); }
  std::shared_ptr<FrameSink> preview() override { return preview_; }
  GtkWindow* gtk_window() const { return window_; }

 private:
  std::string label_;
  GtkWindow* window_;
  GtkWidget* content_;
  std::shared_ptr<PreviewPicture> preview_;
};

// Forwards a request's answer to a responder the shell keeps, so it can still reject a request
// that the program's dispatcher declined.
class SharedResponder final : public Responder {
 public:
  explicit SharedResponder(std::shared_ptr<Responder> target) : target_(std::move(target)) {}
  void resolve(std::string body) override { target_->resolve(std::move(body)); }
  void reject(nlohmann::json value) override { target_->reject(std::move(value)); }

 private:
  std::shared_ptr<Responder> target_;
};

}  // namespace

// Events from any thread reach the page through the main loop; before the page exists they go
// nowhere, like an emit with no listener.
class PageEvents final : public EventSink {
 public:
  explicit PageEvents(Shell::Impl& shell) : shell_(shell) {}
  void emit(std::string_view event, std::string payload) override;

 private:
  Shell::Impl& shell_;
};

struct Shell::Impl {
  Impl(Shell& self, AppConfig c, std::span<const EmbeddedAsset> a)
      : owner(self), config(std::move(c)), assets(a), events(*this), opener(config.opener_scope) {}

  Shell& owner;
  AppConfig config;
  std::span<const EmbeddedAsset> assets;
  GlibMainThread main_thread;
  PageEvents events;
  DeepLinkState deep_links;
  Opener opener;
  std::unique_ptr<SecretStore> secrets = make_secret_service_store(config.identifier);
  GtkDialogs dialogs{[this]() -> GtkWindow* { return main_window ? main_window->gtk_window() : nullptr; }};
  ShellProgram program;
  std::unique_ptr<UpdaterService> updater;
  ShellPluginContext plugins;

  GtkApplication* app = nullptr;
  LineThrottle handover_lines;
  std::unique_ptr<HandoverServer> handovers;
  std::unique_ptr<WebPage> page;
  std::unique_ptr<MainWindow> main_window;
  int exit_code = 0;
  bool restart_requested = false;

  void emit_deep_link(const std::vector<std::string>& urls) {
    events.emit(kDeepLinkEvent, nlohmann::json(urls).dump());
  }
  void take_deep_link(const std::vector<std::string>& args) {
    if (auto url = deep_link_from_args(args, config.deep_link_schemes)) {
      deep_links.accept(*url, [this](const std::vector<std::string>& urls) { emit_deep_link(urls); });
    }
  }
  // Main thread. The hand-over listener closes first, before anything is waited for: a launch
  // from here on starts an instance of its own instead of handing over to this one, going away.
  void quit(int code) {
    exit_code = code;
    handovers.reset();
    if (app != nullptr) g_application_quit(G_APPLICATION(app));
  }
  void on_request(CommandRequest request);
  void on_activate();
  void on_handover(const Launch& launch);
  void listen_for_handovers(std::unique_ptr<InstanceListener> listener);
};

namespace {

void on_content_resize(GtkDrawingArea* area, int width, int height, gpointer data);

// A transparent window paints no background of its own in any theme: until the page and the
// preview draw, and wherever they leave it clear, what lies beneath shows.
void make_transparent(GtkWidget* window) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window.velto-transparent { background: none; }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return css;
  }();
  (void)provider;
  gtk_widget_add_css_class(window, "velto-transparent");
}

// The configuration's window icon, set once the window has its surface (GTK sets the icon from
// the icon theme while it realizes the window; this comes after).
void set_window_icon(GtkWidget* window, gpointer data) {
  const auto* wc = static_cast<const WindowConfig*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const auto side = static_cast<int>(wc->icon_size);
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || wc->icon_rgba.size() != wc->icon_size * wc->icon_size * 4u) {
    return;
  }
  GBytes* bytes = g_bytes_new_static(wc->icon_rgba.data(), wc->icon_rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(side) * 4);
  GList icons{texture, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
  g_object_unref(texture);
  g_bytes_unref(bytes);
}

}  // namespace

void PageEvents::emit(std::string_view event, std::string payload) {
  shell_.main_thread.post([&shell = shell_, name = std::string(event), payload = std::move(payload)] {
    if (shell.page) shell.page->emit_event(name, payload);
  });
}

void Shell::Impl::on_request(CommandRequest request) {
  if (is_shell_command(request.name)) {
    handle_shell_command(plugins, std::move(request));
    return;
  }
  std::shared_ptr<Responder> responder(std::move(request.responder));
  const std::string name = request.name;
  request.responder = std::make_unique<SharedResponder>(responder);
  if (!program.dispatch || !program.dispatch(std::move(request))) {
    responder->reject("command " + name + " not found");
  }
}

void Shell::Impl::on_handover(const Launch& launch) {
  take_deep_link(launch.args);
  if (program.on_second_instance) program.on_second_instance(owner, launch.args, launch.working_directory);
}

// Hand-overs are read off the main thread; only complete launches come to it.
void Shell::Impl::listen_for_handovers(std::unique_ptr<InstanceListener> listener) {
  HandoverHandlers handlers;
  handlers.launch = [this](Launch launch) {
    main_thread.post([this, launch = std::move(launch)] { on_handover(launch); });
  };
  handlers.failure = [this](HandoverFailure kind, const std::string& text) {
    if (auto line = handover_lines.admit(static_cast<int>(kind), "single-instance: " + text)) {
      std::cerr << *line << "\n";
    }
  };
  handovers = std::make_unique<HandoverServer>(std::move(listener), std::move(handlers));
}

void Shell::Impl::on_activate() {
  if (main_window) return;  // activation comes once; a repeat changes nothing
  const WindowConfig& wc = config.windows.front();

  auto data_home = xdg_data_home();
  if (!data_home) {
    std::cerr << "Failed to setup app: " << data_home.error() << "\n";
    quit(1);
    return;
  }
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr);
  WebPageOptions options{assets, *data_home + "/" + config.identifier, cache_dir, config.cloud_origin};
  g_free(cache_dir);
  page = std::make_unique<WebPage>(std::move(options), [this](CommandRequest r) { on_request(std::move(r)); },
                                   main_thread);

  GtkWidget* window = gtk_application_window_new(app);
  if (wc.transparent) make_transparent(window);
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(wc.width), static_cast<int>(wc.height));
  gtk_widget_set_size_request(window, static_cast<int>(wc.min_width), static_cast<int>(wc.min_height));
  gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);
  g_signal_connect_after(window, "realize", G_CALLBACK(set_window_icon), const_cast<WindowConfig*>(&wc));

  auto preview = PreviewPicture::create();
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), preview->widget());
  // An empty drawing area spanning the content reports its size changes: the window's resize.
  GtkWidget* size_watch = gtk_drawing_area_new();
  gtk_widget_set_can_target(size_watch, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), size_watch);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), page->widget());
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  g_signal_connect(size_watch, "resize", G_CALLBACK(on_content_resize), this);

  main_window = std::make_unique<MainWindow>(wc.label, GTK_WINDOW(window), overlay, std::move(preview));
  page->load(wc.url);
  gtk_window_present(GTK_WINDOW(window));

  if (program.setup) {
    if (auto ok = program.setup(owner); !ok) {
      std::cerr << "Failed to setup app: error encountered during setup hook: " << ok.error() << "\n";
      quit(1);
      return;
    }
  }
  if (program.on_run_event) program.on_run_event(owner, ReadyEvent{});
}

namespace {

void on_content_resize(GtkDrawingArea* area, int width, int height, gpointer data) {
  auto* self = static_cast<Shell::Impl*>(data);
  renew_drop_target_shape(GTK_WIDGET(area));
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  const WindowResizedEvent resized{"main", {static_cast<std::uint32_t>(std::max(0, width * scale)),
                                            static_cast<std::uint32_t>(std::max(0, height * scale))}};
  if (self->program.on_run_event) self->program.on_run_event(self->owner, resized);
}

void on_app_activate(GtkApplication*, gpointer data) { static_cast<Shell::Impl*>(data)->on_activate(); }

// A termination request ends the loop like closing the window, so the process cleans up.
gboolean on_terminate(gpointer data) {
  static_cast<Shell::Impl*>(data)->quit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

Shell::Shell(AppConfig config, std::span<const EmbeddedAsset> assets)
    : impl_(std::make_unique<Impl>(*this, std::move(config), assets)) {
  // Changes the environment: here, before the program starts any thread.
  settle_runtime_dir();
}

Shell::~Shell() {
  impl_->handovers.reset();
  impl_->main_window.reset();
  impl_->page.reset();
  if (impl_->app != nullptr) g_object_unref(impl_->app);
}

const AppConfig& Shell::config() const { return impl_->config; }
MainThread& Shell::main_thread() { return impl_->main_thread; }
EventSink& Shell::events() { return impl_->events; }
DeepLinkState& Shell::deep_links() { return impl_->deep_links; }
AppWindow* Shell::window(std::string_view label) {
  return impl_->main_window && impl_->main_window->label() == label ? impl_->main_window.get() : nullptr;
}

int Shell::run(ShellProgram program, std::vector<std::string> args) {
  Impl& s = *impl_;
  s.program = std::move(program);
  if (args.empty()) args.emplace_back("velto");

  // Single instance first: a later launch hands over before anything else is set up.
  Launch launch;
  if (char* cwd = g_get_current_dir(); cwd != nullptr) {
    launch.working_directory = cwd;
    g_free(cwd);
  }
  launch.args = std::move(args);
  // A sign-in link carries a token: a restart does not pass it on to be taken a second time.
  const std::vector<std::string> restart_args = without_deep_links(launch.args, s.config.deep_link_schemes);
  // Without a private folder for the lock and the socket, or when they cannot be set up, this
  // launch runs as an ordinary instance, like one that finds no running instance to take it.
  auto folder = prepare_instance_folder(s.config.identifier);
  auto claim = folder ? claim_single_instance(*folder, launch) : Result<InstanceClaim>(std::move(folder).take_error());
  if (!claim) {
    std::cerr << "single-instance: " << claim.error() << "; running without single-instance\n";
  } else if (std::holds_alternative<HandedOver>(*claim)) {
    return 0;
  } else if (auto* listener = std::get_if<std::unique_ptr<InstanceListener>>(&claim.value())) {
    s.listen_for_handovers(std::move(*listener));
  }

  // The program's own launch: the page reads a deep link it carried with get_current.
  s.take_deep_link(launch.args);

  auto executable = current_executable_path();
  s.updater = std::make_unique<UpdaterService>(
      updater_settings(s.config, executable ? *executable : std::string("/proc/self/exe")));
  s.plugins = ShellPluginContext{
      &s.config, &s.deep_links, &s.opener, &s.dialogs,
      [&s] {
        s.restart_requested = true;
        s.quit(0);
      },
      [&s](int code) { s.quit(code); }};
  s.plugins.secrets = s.secrets.get();
  s.plugins.updater = s.updater.get();

  s.app = gtk_application_new(s.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(s.app, "activate", G_CALLBACK(on_app_activate), &s);
  const guint term_source = g_unix_signal_add(SIGTERM, on_terminate, &s);
  const guint int_source = g_unix_signal_add(SIGINT, on_terminate, &s);
  // GTK sees only the program name: the arguments were handed over or read as a deep link.
  std::string program_name = launch.args.front();
  char* gtk_argv[] = {program_name.data(), nullptr};
  const int status = g_application_run(G_APPLICATION(s.app), 1, gtk_argv);
  if (status != 0 && s.exit_code == 0) s.exit_code = status;
  g_source_remove(term_source);
  g_source_remove(int_source);
  s.handovers.reset();  // already closed when the loop ended through quit()
  // A running update operation (a download, a self-check) is cancelled and waited for: no worker
  // outlives the loop.
  const auto updated = s.updater->restart_program();
  s.plugins.updater = nullptr;
  s.updater.reset();

  if (s.restart_requested) {
    // After an installed update, the program in the folder it switched to; otherwise the
    // installed program by its name, so that an update that replaced the file takes effect;
    // /proc/self/exe (this process's own, possibly replaced, file) only when that name is gone.
    std::vector<char*> restart_argv;
    for (const auto& arg : restart_args) restart_argv.push_back(const_cast<char*>(arg.c_str()));
    restart_argv.push_back(nullptr);
    if (updated) ::execv(updated->c_str(), restart_argv.data());
    if (auto path = current_executable_path()) ::execv(path->c_str(), restart_argv.data());
    ::execv("/proc/self/exe", restart_argv.data());
    std::cerr << "process: restart failed: " << std::strerror(errno) << "\n";
    return 1;
  }
  return s.exit_code;
}

}  // namespace velto
