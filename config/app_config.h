#pragma once
// The shell configuration compiled into the program. Building it only creates values: it reads no
// file, no environment variable and cannot fail. Safe to call from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velto {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // a path inside the program's own assets
  std::uint32_t width = 0;  // logical pixels
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  bool resizable = true;
  bool transparent = false;
  bool drag_drop_enabled = true;
  // The window's icon: 16 x 16 pixels, RGBA with straight alpha, rows top to bottom.
  std::span<const std::uint8_t> icon_rgba;
  std::uint32_t icon_size = 0;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  bool allow_loopback_http = false;  // test programs only: plain http to a loopback update server
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;       // exactly one: `main`
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  std::vector<std::string> opener_scope;  // glob patterns that `open_url` may open
  // The cloud service's origin (its HTTP API, and its sync socket under ws/wss): the only place
  // besides its own origin that the page's content security policy lets it connect to. The page's
  // own default API origin is the same.
  std::string cloud_origin;
};

// The window icon's pixels, rendered at build time from the program's icon drawing.
std::span<const std::uint8_t> window_icon_rgba();

// The complete configuration; built once per call, cheap.
AppConfig generate_context();

}  // namespace velto
