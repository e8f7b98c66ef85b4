#include "apps/desktop/context/permissions.h"

#include <algorithm>
#include <functional>
#include <set>

#include "core/error.h"

namespace larkspool {

namespace {

std::string dashed(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

struct PluginOps {
  std::string key;                         // manifest key: "core:window", "dialog"
  std::string plugin;                      // "window", "dialog"
  std::vector<std::string_view> ops;       // every operation the shell offers
  std::vector<std::string_view> defaults;  // the default set; empty: none
};

Manifest plugin_manifest(const PluginOps& p) {
  Manifest m;
  m.key = p.key;
  for (auto op : p.ops) {
    std::string command = "plugin:" + p.plugin + "|" + std::string(op);
    m.permissions.push_back({"allow-" + dashed(op), "", {command}, {}});
    m.permissions.push_back({"deny-" + dashed(op), "", {}, {command}});
  }
  if (!p.defaults.empty()) {
    PermissionSet d{"default", "", {}};
    for (auto op : p.defaults) d.permissions.push_back("allow-" + dashed(op));
    m.sets.push_back(d);
    m.default_set = "default";
  }
  return m;
}

const std::vector<std::string_view> kWindowDefaults = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};

std::vector<std::string_view> concat(std::vector<std::string_view> a, std::initializer_list<std::string_view> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<PluginOps> shell_plugins() {
  const std::vector<std::string_view> app = {"bundle_type",       "identifier",      "name",
                                             "register_listener", "remove_listener", "supports_multiple_windows",
                                             "version",           "shell_version"};
  const std::vector<std::string_view> event = {"emit", "emit_to", "listen", "unlisten"};
  const std::vector<std::string_view> image = {"from_bytes", "from_path", "new", "rgba", "size"};
  const std::vector<std::string_view> menu = {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"};
  const std::vector<std::string_view> path = {"basename", "dirname",   "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};
  const std::vector<std::string_view> resources = {"close"};
  const std::vector<std::string_view> tray = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};
  const std::vector<std::string_view> webview = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                                 "webview_size"};
  auto window_ops =
      concat(kWindowDefaults, {"show", "hide", "set_theme", "set_fullscreen", "close", "destroy", "set_title",
                               "minimize", "maximize", "unmaximize", "set_size", "start_dragging", "set_focus"});
  return {
      {"core:app", "app", app, app},
      {"core:event", "event", event, event},
      {"core:image", "image", image, image},
      {"core:menu", "menu", menu, menu},
      {"core:path", "path", path, path},
      {"core:resources", "resources", resources, resources},
      {"core:tray", "tray", tray, tray},
      {"core:webview", "webview", webview, webview},
      {"core:window", "window", window_ops, kWindowDefaults},
      {"clipboard-manager", "clipboard-manager", {"write_text", "read_text", "clear"}, {}},
      {"dialog",
       "dialog",
       {"message", "open", "save", "ask", "confirm"},
       {"message", "open", "save", "ask", "confirm"}},
      {"opener", "opener", {"open_url", "open_path", "reveal_item_in_dir"}, {}},
      {"process", "process", {"restart", "exit"}, {}},
      {"updater",
       "updater",
       {"check", "download", "download_and_install", "install"},
       {"check", "download", "download_and_install", "install"}},
  };
}

constexpr std::string_view kCapabilityDocument = R"({
  "$schema": "../gen/schemas/desktop-schema.json",
  "identifier": "default",
  "description": "Capability for the main window",
  "windows": ["main"],
  "permissions": [
    "app",
    "core:default",
    "core:window:allow-show",
    "core:window:allow-set-theme",
    "core:window:allow-set-fullscreen",
    {
      "identifier": "opener:allow-open-url",
      "allow": [{ "url": "https://*" }]
    },
    "clipboard-manager:allow-write-text",
    "dialog:allow-open",
    "dialog:allow-message",
    "updater:default",
    "process:allow-restart"
  ]
}
)";

std::vector<std::string> string_list(const JsonReader& r, const Json& v) {
  std::vector<std::string> out;
  for (const auto& e : r.array(v)) out.push_back(r.string(e));
  return out;
}

}  // namespace

Manifest app_manifest(std::span<const std::string_view> commands) {
  Manifest m;
  m.key = "__app-acl__";
  PermissionSet app{"app", "", {}};
  for (auto name : commands) {
    std::string d = dashed(name);
    m.permissions.push_back({"allow-" + d, "", {std::string(name)}, {}});
    m.permissions.push_back({"deny-" + d, "", {}, {std::string(name)}});
    app.permissions.push_back("allow-" + d);
  }
  m.sets.push_back(std::move(app));
  return m;
}

std::vector<Manifest> shell_permission_manifests() {
  std::vector<Manifest> out;
  Manifest core;
  core.key = "core";
  PermissionSet d{"default", "", {}};
  for (const auto& p : shell_plugins()) {
    if (p.key.rfind("core:", 0) == 0) d.permissions.push_back(p.key + ":default");
  }
  core.sets.push_back(d);
  core.default_set = "default";
  out.push_back(std::move(core));
  for (const auto& p : shell_plugins()) out.push_back(plugin_manifest(p));
  return out;
}

std::string_view capability_document() { return kCapabilityDocument; }

Capability read_capability(const Json& doc) {
  JsonReader r;
  if (!doc.is_object()) r.invalid_type(doc, "a capability object");
  static const std::set<std::string> known = {"$schema",     "identifier", "description", "windows",  "webviews",
                                              "permissions", "remote",     "local",       "platforms"};
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (!known.count(it.key())) throw Error("unknown field `" + it.key() + "`");
  Capability cap;
  if (!doc.contains("identifier")) throw Error("missing field `identifier`");
  cap.identifier = r.string(doc["identifier"]);
  if (cap.identifier.empty()) throw Error("a capability needs an identifier");
  if (doc.contains("description")) cap.description = r.string(doc["description"]);
  if (doc.contains("windows")) cap.windows = string_list(r, doc["windows"]);
  if (!doc.contains("permissions")) throw Error("missing field `permissions`");
  for (const auto& p : r.array(doc["permissions"])) {
    CapabilityPermission cp;
    if (p.is_string()) {
      cp.identifier = p.get<std::string>();
    } else if (p.is_object()) {
      for (auto it = p.begin(); it != p.end(); ++it)
        if (it.key() != "identifier" && it.key() != "allow" && it.key() != "deny")
          throw Error("unknown field `" + it.key() + "`");
      if (!p.contains("identifier")) throw Error("missing field `identifier`");
      cp.identifier = r.string(p["identifier"]);
      if (p.contains("allow"))
        for (const auto& e : r.array(p["allow"])) cp.allow.push_back(e);
      if (p.contains("deny"))
        for (const auto& e : r.array(p["deny"])) cp.deny.push_back(e);
    } else {
      r.invalid_type(p, "a permission name or object");
    }
    cap.permissions.push_back(std::move(cp));
  }
  if (doc.contains("remote")) {
    const Json& remote = doc["remote"];
    if (!remote.is_object()) r.invalid_type(remote, "a remote object");
    if (!remote.contains("urls")) throw Error("missing field `urls`");
    cap.remote_urls = string_list(r, remote["urls"]);
  }
  return cap;
}

Capability default_capability() { return read_capability(parse_json(capability_document()).root); }

Json app_server_capability_document(uint16_t port) {
  Json doc = parse_json(capability_document()).root;
  doc["identifier"] = "app-server";
  doc["description"] = "The main window, served by the app server";
  doc["remote"] = Json{{"urls", Json::array({"http://localhost:" + std::to_string(port) + "/*"})}};
  return doc;
}

Capability app_server_capability(uint16_t port) { return read_capability(app_server_capability_document(port)); }

CommandAcl::CommandAcl(Manifest app, std::vector<Manifest> shell) {
  manifests_.push_back(std::move(app));
  for (auto& m : shell) manifests_.push_back(std::move(m));
}

void CommandAcl::add_capability(const Capability& cap) {
  std::optional<uint32_t> scope;
  std::vector<std::string> allow, deny;

  // Expands one permission or set name, seen from inside `home` (a manifest key).
  std::function<void(const std::string&, const std::string&, int)> expand = [&](const std::string& id,
                                                                                const std::string& home, int depth) {
    if (depth > 16) throw Error("permission " + id + " nests too deeply");
    std::string key, name;
    size_t colon = id.rfind(':');
    if (colon == std::string::npos) {
      key = home;
      name = id;
    } else {
      key = id.substr(0, colon);
      name = id.substr(colon + 1);
    }
    auto m = std::find_if(manifests_.begin(), manifests_.end(), [&](const Manifest& x) { return x.key == key; });
    if (m == manifests_.end()) throw Error("Permission " + id + " not found");
    if (name == "default" && m->default_set) {
      auto s = std::find_if(m->sets.begin(), m->sets.end(),
                            [&](const PermissionSet& x) { return x.identifier == *m->default_set; });
      if (s == m->sets.end()) throw Error("Permission " + id + " not found");
      for (const auto& member : s->permissions) expand(member, key, depth + 1);
      return;
    }
    for (const auto& p : m->permissions) {
      if (p.identifier == name) {
        allow.insert(allow.end(), p.allow.begin(), p.allow.end());
        deny.insert(deny.end(), p.deny.begin(), p.deny.end());
        return;
      }
    }
    for (const auto& s : m->sets) {
      if (s.identifier == name) {
        for (const auto& member : s.permissions) expand(member, key, depth + 1);
        return;
      }
    }
    throw Error("Permission " + id + " not found");
  };

  for (const auto& p : cap.permissions) {
    allow.clear();
    deny.clear();
    expand(p.identifier, "__app-acl__", 0);
    scope.reset();
    if (!p.allow.empty() || !p.deny.empty()) {
      scopes_.push_back({p.allow, p.deny});
      scope = uint32_t(scopes_.size());  // numbered from 1
    }
    for (const auto& c : allow) allowed_.emplace(c, ResolvedCommand{cap.windows, {}, cap.remote_urls, scope});
    denied_.insert(denied_.end(), deny.begin(), deny.end());
  }
}

const ResolvedCommand* CommandAcl::match(std::string_view window, std::string_view page_url,
                                         std::string_view command) const {
  if (std::find(denied_.begin(), denied_.end(), command) != denied_.end()) return nullptr;
  auto [lo, hi] = allowed_.equal_range(command);
  for (auto it = lo; it != hi; ++it) {
    const ResolvedCommand& r = it->second;
    bool window_ok =
        std::any_of(r.windows.begin(), r.windows.end(), [&](const std::string& p) { return glob_match(p, window); });
    if (!window_ok) continue;
    bool origin_ok;
    if (r.remote_urls.empty()) {
      std::string base = std::string(kPackagedOrigin) + "/";
      origin_ok = page_url == kPackagedOrigin || page_url.substr(0, base.size()) == base;
    } else {
      origin_ok = std::any_of(r.remote_urls.begin(), r.remote_urls.end(),
                              [&](const std::string& p) { return glob_match(p, page_url); });
    }
    if (origin_ok) return &r;
  }
  return nullptr;
}

std::optional<std::string> CommandAcl::check(std::string_view window, std::string_view page_url,
                                             std::string_view command) const {
  if (match(window, page_url, command)) return std::nullopt;
  return not_allowed_text(command);
}

const Scope* CommandAcl::scope_for(std::string_view window, std::string_view page_url, std::string_view command) const {
  const ResolvedCommand* r = match(window, page_url, command);
  if (!r || !r->scope) return nullptr;
  return &scopes_[*r->scope - 1];
}

CommandAcl default_command_acl(std::span<const std::string_view> commands) {
  CommandAcl acl(app_manifest(commands), shell_permission_manifests());
  acl.add_capability(default_capability());
  return acl;
}

bool opener_allows(const Scope* scope, std::string_view url) {
  if (!scope) return false;
  auto hits = [&](const std::vector<Json>& entries) {
    for (const auto& e : entries)
      if (e.is_object() && e.contains("url") && e["url"].is_string() && glob_match(e["url"].get<std::string>(), url))
        return true;
    return false;
  };
  return hits(scope->allow) && !hits(scope->deny);
}

}  // namespace larkspool
