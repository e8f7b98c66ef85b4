#pragma once
// The window shell's configuration, built into the program and handed to it whole at start.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/context/assets.h"
#include "apps/desktop/context/csp.h"
#include "apps/desktop/context/permissions.h"
#include "apps/desktop/context/resolve.h"
#include "core/json.h"
#include "core/semver.h"

namespace larkspool {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::string authors;
  std::string build_name;
};

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool create = true;  // made by the shell at start
  bool visible = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true;  // takes focus when shown
  bool focusable = true;
  bool decorations = true, shadow = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool skip_taskbar = false, content_protected = false;
  bool drag_drop_enabled = true;     // the shell's own drag-and-drop handling
  std::optional<std::string> theme;  // none: follow the desktop
  bool incognito = false, zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  std::optional<bool> devtools, background_throttling;  // shell defaults
};

struct BuildConfig {
  std::string dev_url;        // loopback, port 1420
  std::string frontend_dist;  // "../build"
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

struct AppContext {
  PackageInfo package;
  std::string product_name;  // "larkspool"
  std::string identifier;    // "app.larkspool"
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  Json plugins;  // {"updater": {...}}
  WindowIcon default_icon;
  const EmbeddedAssets* assets = nullptr;  // kept by reference
  std::shared_ptr<CommandAcl> acl;         // manifests and resolved commands

  // The window shell's asset resolver over this context.
  std::optional<ServedAsset> get_asset(std::string_view path) const { return resolve_asset(*assets, security, path); }
};

// Builds the record from constants and the program's command names (its dispatch table's).
// A broken constant is a program fault: it throws.
AppContext generated_context(const EmbeddedAssets& assets, std::span<const std::string_view> commands);

// Runs generated_context on a thread named for its task with an 8 MiB stack and waits.
// A panic there prints a message and exits with status 101; a thread that cannot be started
// or joined stops the program with the fixed texts.
AppContext build_context_on_thread(const EmbeddedAssets& assets, std::span<const std::string_view> commands);

// The updater's signing key as configured (152 base64 characters).
std::string_view updater_public_key();

}  // namespace larkspool
