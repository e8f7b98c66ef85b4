#pragma once
// Which commands a page may invoke: the program's permission manifest, the window shell's
// manifests, the capability document, and the resolved allow list the shell checks before
// every dispatch. The program's command names come from its dispatch table: this module
// holds no list of them.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/permission_match.h"

namespace larkspool {

// One permission of a manifest: the commands it allows or denies.
struct Permission {
  std::string identifier;  // "allow-add-clip"
  std::string description;
  std::vector<std::string> allow;  // command names as invoked: "add_clip", "plugin:window|show"
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;  // "app", "default"
  std::string description;
  std::vector<std::string> permissions;  // names inside the manifest, or "other:name" refs
};

// One manifest ("__app-acl__", "core:window", "dialog", ...).
struct Manifest {
  std::string key;
  std::optional<std::string> default_set;  // the permissions "{key}:default" stands for
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// "__app-acl__": allow-/deny- for each of the program's commands and the set "app" of
// every allow permission.
Manifest app_manifest(std::span<const std::string_view> commands);
// The window shell's core parts and the five plugins the program registers.
std::vector<Manifest> shell_permission_manifests();

// A permission entry of a capability: a name, or an object with scope entries.
struct CapabilityPermission {
  std::string identifier;   // "app", "core:default", "opener:allow-open-url"
  std::vector<Json> allow;  // scope entries, e.g. {"url": "https://*"}
  std::vector<Json> deny;
};

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;      // window label patterns
  std::vector<std::string> remote_urls;  // empty: the packaged origin only
  std::vector<CapabilityPermission> permissions;
};

// The capability document built into the program, as JSON text.
std::string_view capability_document();
// Reads a capability document. Throws Error for one that is not a capability.
Capability read_capability(const Json& doc);
Capability default_capability();
// The run-time capability for pages served by the app server on `port`: the document with
// its identifier, description and remote address replaced, and read.
Json app_server_capability_document(uint16_t port);
Capability app_server_capability(uint16_t port);

// The window shell's own origin (pages it loads from inside the program).
inline constexpr std::string_view kPackagedOrigin = "larkspool://localhost";

struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct ResolvedCommand {
  std::vector<std::string> windows;      // patterns
  std::vector<std::string> webviews;     // patterns (none here)
  std::vector<std::string> remote_urls;  // empty: the packaged origin
  std::optional<uint32_t> scope;         // numbered from 1: CommandAcl::scopes()[n - 1]
};

// The resolved permissions. Thread-safe for concurrent checks once built; adding a
// capability must not race with checks (the shell adds it before the window exists).
class CommandAcl {
public:
  CommandAcl(Manifest app, std::vector<Manifest> shell);

  // Resolves and adds a capability. Throws Error when a permission names nothing known.
  void add_capability(const Capability& cap);

  // May a page at `page_url` in the window labelled `window` invoke `command`? Nothing when
  // it may; otherwise the refusal text "Command {} not allowed by ACL".
  std::optional<std::string> check(std::string_view window, std::string_view page_url, std::string_view command) const;

  // The scope of an allowed invoke (the opener's url patterns); nullptr when it has none.
  const Scope* scope_for(std::string_view window, std::string_view page_url, std::string_view command) const;

  const std::multimap<std::string, ResolvedCommand, std::less<>>& allowed() const { return allowed_; }
  const std::vector<Scope>& scopes() const { return scopes_; }
  const std::vector<Manifest>& manifests() const { return manifests_; }

private:
  const ResolvedCommand* match(std::string_view window, std::string_view page_url, std::string_view command) const;
  std::vector<Manifest> manifests_;
  std::multimap<std::string, ResolvedCommand, std::less<>> allowed_;
  std::vector<std::string> denied_;
  std::vector<Scope> scopes_;
};

// The list built into the context: the default capability resolved for the packaged origin.
CommandAcl default_command_acl(std::span<const std::string_view> commands);

// The opener's check of a link against its scope's "url" patterns.
bool opener_allows(const Scope* scope, std::string_view url);

}  // namespace larkspool
