#include "config/app_config.h"

#include "config/deep_link_schemes.h"

namespace velto {

namespace {

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.title = "Velto";
  w.url = "index.html";
  w.width = 1280;
  w.height = 800;
  w.min_width = 960;
  w.min_height = 600;
  w.resizable = true;
  // The engine draws the preview beneath the page, so neither may paint an opaque background.
  w.transparent = true;
  // Drops are ordinary HTML drag and drop inside the page; the shell raises no file-drop events.
  w.drag_drop_enabled = false;
  w.icon_rgba = window_icon_rgba();
  w.icon_size = 16;
  return w;
}

}  // namespace

AppConfig generate_context() {
  AppConfig c;
  c.product_name = "Velto";
  c.version = "0.1.0";  // scripts/package reads the version from this line
  c.identifier = "com.kestrum.Velto";
  c.package_name = "orun-desktop";
  c.windows = {main_window()};
  c.deep_link_schemes = configured_deep_link_schemes();
  c.updater.endpoints = {"https://updates.kestrum.com/velto/{{target}}/{{arch}}/{{current_version}}"};
  // The release key is supplied with each signed build; this one has no private half anywhere, so
  // nothing verifies against it until a release key replaces it.
  c.updater.pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEJGODJCNkU1NUU1QzdFMDIK"
      "UldRQ2ZseGU1YmFDdjV5bndpKzFrN3h5RFlRRWNxcHpGalJkOVZlUVcxL3FMR1pqUXJ5NWdkQzkK";
  c.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  c.cloud_origin = "https://cloud.velto.app";
  return c;
}

}  // namespace velto
