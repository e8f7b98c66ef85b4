#pragma once
// What a program hands the window shell when it starts: who it is, its windows, its
// permissions and where the page's files come from.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "shell/authority.h"

namespace larkspool::shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  // The page hears file lists dragged onto the window (drag_drop.h).
  bool drag_drop = true;
  // Scripts run at the start of every document in the window, before the page's own.
  std::vector<std::string> start_scripts;
};

// One answer of the asset resolver.
struct Asset {
  std::string bytes;
  std::string mime;
  std::optional<std::string> csp;  // HTML pages only
};

struct Context {
  std::string product_name;
  std::string identifier;  // application id: D-Bus name and data folder name
  std::string version;
  std::vector<WindowConfig> windows;
  // The permission lists every invoke is checked against; without one nothing is admitted.
  std::shared_ptr<Authority> authority;
  // Plugin configuration by plugin name, e.g. "updater".
  Json plugins = Json::object();
  // Path of a request for the page's own files -> the file, or nothing.
  std::function<std::optional<Asset>(std::string_view path)> assets;
  // The folder the package marker is looked for from; empty: the running executable's.
  std::filesystem::path program_folder;
  // Window icon, 8-bit RGBA rows from the top; empty for none.
  std::vector<uint8_t> icon_rgba;
  int icon_width = 0, icon_height = 0;
  // The most bytes of a raw body worth reading for a command, given its headers (name,
  // value); none: the whole body. A longer body is read one byte past the limit and no
  // further, so the command still sees that it was too long.
  std::function<std::optional<uint64_t>(std::string_view command,
                                        const std::vector<std::pair<std::string, std::string>>& headers)>
      raw_body_limit;
};

}  // namespace larkspool::shell
