#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/context/context.h"
#include "core/sha256.h"

namespace larkspool {
namespace {

std::string b64decode(std::string_view s) {
  std::string out((s.size() / 4) * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
  EXPECT_GE(n, 0);
  size_t pad = 0;
  while (pad < 2 && s.size() > pad && s[s.size() - 1 - pad] == '=') ++pad;
  out.resize(size_t(n) - pad);
  return out;
}

std::string sha256_source(std::span<const uint8_t> bytes) {
  const Sha256Digest md = sha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  std::string b64(48, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), md.data(), 32);
  b64.resize(size_t(n));
  return "'sha256-" + b64 + "'";
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == s.npos ? s.npos : at - start));
    if (at == s.npos) return out;
    start = at + sep.size();
  }
}

// A few of the program's commands: the context derives its permissions from whatever list
// the program hands it.
constexpr std::string_view kCommands[] = {"add_vod", "add_clip", "list_vods"};

// Directive name -> its source list, from a policy text.
std::map<std::string, std::vector<std::string>> parse_policy(std::string_view text) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& d : split(text, "; ")) {
    auto words = split(d, " ");
    std::string name = words.front();
    EXPECT_FALSE(out.count(name)) << name;
    out[name] = std::vector<std::string>(words.begin() + 1, words.end());
  }
  return out;
}

TEST(Context, RecordHoldsTheProgramsConstants) {
  AppContext c = generated_context(embedded_assets(), kCommands);
  EXPECT_EQ(c.package.name, "larkspool");
  EXPECT_EQ(semver_text(c.package.version), "0.7.3");
  EXPECT_EQ(c.package.version.minor, 7u);
  EXPECT_EQ(c.identifier, "app.larkspool");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Larkspool");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.create);
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 760);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_EQ(c.security.no_extension, std::vector<std::string>{"style-src"});
  EXPECT_EQ(c.build.frontend_dist, "../build");
  EXPECT_EQ(c.bundle.external_bin.size(), 2u);
  EXPECT_EQ(c.assets, &embedded_assets());
}

TEST(Context, UpdaterConfigurationHasOneEndpointAndAMinisignKey) {
  AppContext c = generated_context(embedded_assets(), kCommands);
  ASSERT_EQ(c.plugins.size(), 1u);
  const Json& u = c.plugins.at("updater");
  ASSERT_EQ(u.at("endpoints").size(), 1u);
  std::string endpoint = u["endpoints"][0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/releases/latest.json"));
  EXPECT_EQ(u.at("windows"), Json({{"installMode", "passive"}}));
  std::string key = u.at("pubkey");
  ASSERT_EQ(key.size(), 152u);
  std::string file = b64decode(key);
  ASSERT_EQ(file.size(), 114u);
  auto lines = split(file, "\n");
  ASSERT_EQ(lines.size(), 3u);  // two lines, each ending in a newline
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[0].size(), 56u);
  EXPECT_EQ(lines[0].rfind("untrusted comment: ", 0), 0u);
  ASSERT_EQ(lines[1].size(), 56u);
  std::string raw = b64decode(lines[1]);
  ASSERT_EQ(raw.size(), 42u);
  EXPECT_EQ(raw.substr(0, 2), "Ed");
}

TEST(Context, BuiltOnItsOwnThread) {
  AppContext c = build_context_on_thread(embedded_assets(), kCommands);
  EXPECT_EQ(c.windows.at(0).label, "main");
  ASSERT_TRUE(c.acl);
  EXPECT_FALSE(c.acl->check("main", "larkspool://localhost/", "list_vods"));
}

TEST(Context, SemverParsing) {
  EXPECT_EQ(semver_text(parse_semver("1.2.3-rc.1+b7")), "1.2.3-rc.1+b7");
  for (const char* bad : {"", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1..3"})
    EXPECT_THROW(parse_semver(bad), Error) << bad;
}

// --- policy -----------------------------------------------------------------

TEST(Policy, ConfiguredDirectivesAndSources) {
  SecurityConfig s = default_security();
  const auto& d = s.csp.directives;
  ASSERT_EQ(d.size(), 11u);
  EXPECT_EQ(d.at("base-uri"), "'none'");
  EXPECT_EQ(d.at("connect-src"), "'self' ipc: http://ipc.localhost https://*.cloudfront.net https://*.kick.com");
  EXPECT_EQ(d.at("default-src"), "'self'");
  EXPECT_EQ(d.at("form-action"), "'none'");
  EXPECT_EQ(d.at("frame-src"), "https://www.youtube-nocookie.com https://player.twitch.tv");
  EXPECT_EQ(d.at("img-src"),
            "'self' data: blob: https://images.larkspool.app https://static-cdn.jtvnw.net "
            "https://files.kick.com https://i.ytimg.com https://yt3.ggpht.com");
  EXPECT_EQ(d.at("media-src"), "'self' blob: http://127.0.0.1:* https://*.cloudfront.net https://*.kick.com");
  EXPECT_EQ(d.at("object-src"), "'none'");
  EXPECT_EQ(d.at("script-src"), "'self'");
  EXPECT_EQ(d.at("style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(d.at("worker-src"), "'self' blob:");
}

TEST(Policy, StartPageGetsEveryScriptDigestThenItsOwn) {
  const EmbeddedAssets& a = embedded_assets();
  SecurityConfig s = default_security();
  auto p = parse_policy(page_policy(s, a, "/index.html"));
  ASSERT_EQ(p.size(), 11u);
  const auto& script = p.at("script-src");
  ASSERT_EQ(a.page_digests.size(), 1u);
  ASSERT_EQ(a.page_digests[0].digests.size(), 1u);
  ASSERT_EQ(script.size(), 1 + a.script_digests.size() + 1);
  EXPECT_EQ(script[0], "'self'");
  EXPECT_EQ(std::count(script.begin(), script.end(), "'self'"), 1);
  for (size_t i = 0; i < a.script_digests.size(); ++i) {
    EXPECT_EQ(script[1 + i], a.script_digests[i].source);
    EXPECT_EQ(script[1 + i].size(), 53u);
  }
  EXPECT_EQ(script.back(), a.page_digests[0].digests[0].source);
  EXPECT_EQ(p.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  // Every other directive is written as configured.
  EXPECT_EQ(p.at("img-src").size(), 8u);
}

TEST(Policy, DigestsAddSelfWhenMissingAndRespectTheNoExtensionList) {
  SecurityConfig s;
  s.csp.directives["default-src"] = "'self'";
  s.csp.directives["script-src"] = "https://a.example";
  std::vector<CspDigest> digests = {{DigestKind::Script, "'sha256-x'"}, {DigestKind::Style, "'sha256-y'"}};
  auto p = parse_policy(page_policy(s, digests));
  EXPECT_EQ(p.at("script-src"), (std::vector<std::string>{"https://a.example", "'self'", "'sha256-x'"}));
  EXPECT_EQ(p.at("style-src"), (std::vector<std::string>{"'self'", "'sha256-y'"}));
  s.no_extension = {"style-src"};
  p = parse_policy(page_policy(s, digests));
  EXPECT_FALSE(p.count("style-src"));
  EXPECT_EQ(s.csp.directives.at("script-src"), "https://a.example");  // the map is untouched
}

TEST(Policy, AvatarOrigin) {
  struct Case {
    std::optional<std::string_view> url;
    std::optional<std::string> added;
  };
  const Case cases[] = {
      {"https://avatars.example.com/a/b.png?x=1#f", "https://avatars.example.com"},
      {"http://pics.example:80/x", "http://pics.example"},
      {"http://pics.example:8080/x", "http://pics.example:8080"},
      {"https://HOST.Example:443", "https://host.example"},
      {"HTTPS://user:pw@cdn.example/x", "https://cdn.example"},
      {"https://[::1]:9000/", "https://[::1]:9000"},
      {"ftp://files.example/x", std::nullopt},
      {"avatars", std::nullopt},
      {"https://", std::nullopt},
      {"https://evil.example; script-src *", std::nullopt},
      {"https://a.example:99999/", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SecurityConfig s = default_security();
    std::string before = s.csp.directives["img-src"];
    add_avatar_origin(s, c.url);
    std::string label(c.url.value_or("(unset)"));
    if (c.added) {
      EXPECT_EQ(s.csp.directives["img-src"], before + " " + *c.added) << label;
    } else {
      EXPECT_EQ(s.csp.directives["img-src"], before) << label;
    }
  }
  SecurityConfig none;
  add_avatar_origin(none, "https://a.example");
  EXPECT_TRUE(none.csp.directives.empty());
}

TEST(Policy, AvatarOriginEndsTheServedImageSources) {
  SecurityConfig s = default_security();
  add_avatar_origin(s, "https://avatars.example.org/u/1.png");
  auto asset = resolve_asset(embedded_assets(), s, "/");
  ASSERT_TRUE(asset && asset->csp);
  EXPECT_EQ(parse_policy(*asset->csp).at("img-src").back(), "https://avatars.example.org");
}

// --- permissions --------------------------------------------------------------

TEST(Permissions, ManifestHasAllowAndDenyForEveryCommand) {
  Manifest m = app_manifest(kCommands);
  EXPECT_EQ(m.key, "__app-acl__");
  EXPECT_FALSE(m.default_set);
  EXPECT_EQ(m.permissions.size(), 2 * std::size(kCommands));
  auto find = [&](const std::string& id) -> const Permission* {
    for (const auto& p : m.permissions)
      if (p.identifier == id) return &p;
    return nullptr;
  };
  const Permission* allow = find("allow-add-clip");
  const Permission* deny = find("deny-add-clip");
  ASSERT_TRUE(allow && deny);
  EXPECT_EQ(allow->allow, std::vector<std::string>{"add_clip"});
  EXPECT_TRUE(allow->deny.empty());
  EXPECT_EQ(deny->deny, std::vector<std::string>{"add_clip"});
  ASSERT_EQ(m.sets.size(), 1u);
  EXPECT_EQ(m.sets[0].identifier, "app");
  EXPECT_EQ(m.sets[0].description, "");
  EXPECT_EQ(m.sets[0].permissions.size(), std::size(kCommands));
  for (auto c : kCommands) {
    std::string d(c);
    std::replace(d.begin(), d.end(), '_', '-');
    EXPECT_TRUE(find("allow-" + d) && find("deny-" + d)) << c;
  }
}

TEST(Permissions, CapabilityDocumentReadsAsWritten) {
  Json doc = parse_json(capability_document()).root;
  EXPECT_EQ(doc["$schema"], "../gen/schemas/desktop-schema.json");
  Capability c = default_capability();
  EXPECT_EQ(c.identifier, "default");
  EXPECT_EQ(c.description, "Capability for the main window");
  EXPECT_EQ(c.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(c.remote_urls.empty());
  ASSERT_EQ(c.permissions.size(), 11u);
  EXPECT_EQ(c.permissions[0].identifier, "app");
  EXPECT_EQ(c.permissions[5].identifier, "opener:allow-open-url");
  EXPECT_EQ(c.permissions[5].allow, std::vector<Json>{Json({{"url", "https://*"}})});
  EXPECT_EQ(c.permissions[10].identifier, "process:allow-restart");

  Capability s = app_server_capability(4321);
  EXPECT_EQ(s.identifier, "app-server");
  EXPECT_EQ(s.description, "The main window, served by the app server");
  EXPECT_EQ(s.remote_urls, std::vector<std::string>{"http://localhost:4321/*"});
  EXPECT_EQ(s.permissions.size(), 11u);
}

TEST(Permissions, ResolvedListHoldsTheCommandsAndTheShellsOperations) {
  CommandAcl acl = default_command_acl(kCommands);
  std::set<std::string> names;
  size_t plugin_ops = 0;
  for (const auto& [name, entry] : acl.allowed()) {
    if (names.insert(name).second && name.rfind("plugin:", 0) == 0) ++plugin_ops;
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(entry.remote_urls.empty());
    EXPECT_EQ(entry.scope.has_value(), name == "plugin:opener|open_url") << name;
  }
  EXPECT_EQ(names.size(), std::size(kCommands) + 104);
  EXPECT_EQ(plugin_ops, 104u);
  for (const char* n :
       {"plugin:window|show", "plugin:window|set_fullscreen", "plugin:app|version", "plugin:event|listen",
        "plugin:updater|download_and_install", "plugin:dialog|message", "plugin:clipboard-manager|write_text"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"plugin:window|close", "plugin:window|set_title", "plugin:dialog|save", "plugin:process|exit",
                        "plugin:opener|open_path"})
    EXPECT_FALSE(names.count(n)) << n;
}

TEST(Permissions, CheckByWindowOriginAndCommand) {
  CommandAcl acl = default_command_acl(kCommands);
  acl.add_capability(app_server_capability(5173));
  auto expect = [&](const char* window, const char* url, const char* command, bool allowed) {
    auto refusal = acl.check(window, url, command);
    std::string label = std::string(window) + " " + url + " " + command;
    if (allowed) {
      EXPECT_FALSE(refusal) << label;
    } else {
      ASSERT_TRUE(refusal) << label;
      EXPECT_EQ(*refusal, "Command " + std::string(command) + " not allowed by ACL") << label;
    }
  };
  // What the page the app server serves may invoke.
  const std::pair<const char*, bool> commands[] = {{"add_vod", true},
                                                   {"plugin:window|show", true},
                                                   {"plugin:opener|open_url", true},
                                                   {"plugin:window|close", false},
                                                   {"plugin:window|set_title", false},
                                                   {"no_such_command", false}};
  for (auto [command, allowed] : commands) expect("main", "http://localhost:5173/", command, allowed);
  // Which pages of the main window reach a command.
  const std::pair<const char*, bool> pages[] = {{"http://localhost:5173/library/12?x=1", true},
                                                {"larkspool://localhost/index.html", true},
                                                {"http://127.0.0.1:5173/", false},
                                                {"http://localhost:5174/", false},
                                                {"http://localhost:51730/", false},
                                                {"http://localhost:5173@evil.example/", false}};
  for (auto [url, allowed] : pages) expect("main", url, "add_vod", allowed);
  // No other window reaches anything.
  for (const char* url : {"http://localhost:5173/", "larkspool://localhost/index.html"})
    expect("other", url, "add_vod", false);
  EXPECT_EQ(*acl.check("main", "http://localhost:5173/", "plugin:window|close"),
            "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(not_found_text("x_y"), "Command x_y not found");
}

TEST(Permissions, OpenerScopeAdmitsHttpsOnly) {
  CommandAcl acl = default_command_acl(kCommands);
  acl.add_capability(app_server_capability(5173));
  const Scope* scope = acl.scope_for("main", "http://localhost:5173/", "plugin:opener|open_url");
  ASSERT_TRUE(scope);
  EXPECT_TRUE(opener_allows(scope, "https://example.com/help"));
  EXPECT_FALSE(opener_allows(scope, "http://example.com/"));
  EXPECT_FALSE(opener_allows(scope, "mailto:someone@example.com"));
  EXPECT_FALSE(opener_allows(nullptr, "https://example.com/"));
  EXPECT_FALSE(acl.scope_for("main", "http://localhost:5173/", "add_vod"));
}

TEST(Permissions, BadCapabilitiesAreRefused) {
  CommandAcl acl = default_command_acl(kCommands);
  Json unknown_perm = parse_json(capability_document()).root;
  unknown_perm["permissions"].push_back("core:window:allow-everything");
  EXPECT_THROW(acl.add_capability(read_capability(unknown_perm)), Error);
  for (const char* text : {R"([])", R"({"identifier": "x"})", R"({"identifier": "x", "permissions": [1]})",
                           R"({"identifier": "x", "permissions": [], "color": 1})",
                           R"({"identifier": "x", "permissions": [], "remote": {"urls": "a"}})"})
    EXPECT_THROW(read_capability(parse_json(text).root), Error) << text;
}

// --- assets -------------------------------------------------------------------

const EmbeddedFile& file(std::string_view key) {
  const EmbeddedFile* f = find_embedded(embedded_assets(), key);
  EXPECT_TRUE(f) << key;
  return *f;
}

TEST(Assets, TableIsSortedAndEveryFileDecompresses) {
  const auto& files = embedded_assets().files;
  ASSERT_GE(files.size(), 5u);
  for (size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].key, files[i].key);
  for (const auto& f : files) {
    EXPECT_EQ(f.key.front(), '/');
    EXPECT_EQ(decompress_embedded(f).size(), f.plain_size) << f.key;
  }
}

TEST(Assets, ScriptDigestsMatchTheScripts) {
  const EmbeddedAssets& a = embedded_assets();
  std::set<std::string_view> digests;
  for (const auto& d : a.script_digests) {
    EXPECT_EQ(d.kind, DigestKind::Script);
    digests.insert(d.source);
  }
  size_t scripts = 0;
  for (const auto& f : a.files) {
    if (!f.key.ends_with(".js")) continue;
    ++scripts;
    EXPECT_TRUE(digests.count(sha256_source(decompress_embedded(f)))) << f.key;
  }
  EXPECT_EQ(scripts, a.script_digests.size());
  EXPECT_GT(scripts, 0u);

  // Every inline script of every page, whatever its attributes, has its digest in that page's
  // list and policy, and the list holds nothing else. (The window's start scripts are the
  // engine's user scripts, outside the page's policy; the GUI frame test sees them run.)
  const SecurityConfig s = default_security();
  size_t pages = 0, inline_scripts = 0;
  for (const auto& f : a.files) {
    if (!f.key.ends_with(".html")) continue;
    ++pages;
    auto bytes = decompress_embedded(f);
    const std::string html(bytes.begin(), bytes.end());
    std::vector<std::string> want;
    for (size_t open = html.find("<script"); open != std::string::npos; open = html.find("<script", open)) {
      const size_t gt = html.find('>', open);
      ASSERT_NE(gt, std::string::npos) << f.key;
      const size_t close = html.find("</script>", gt);
      ASSERT_NE(close, std::string::npos) << f.key;
      const std::string tag = html.substr(open, gt - open);
      const std::string text = html.substr(gt + 1, close - gt - 1);
      if (tag.find(" src=") == std::string::npos)
        want.push_back(sha256_source({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
      open = close;
    }
    inline_scripts += want.size();
    auto page = std::find_if(a.page_digests.begin(), a.page_digests.end(),
                             [&](const PageDigests& p) { return p.key == f.key; });
    ASSERT_NE(page, a.page_digests.end()) << f.key;
    std::vector<std::string> got;
    for (const auto& d : page->digests) got.emplace_back(d.source);
    EXPECT_EQ(got, want) << f.key;
    auto served = resolve_asset(a, s, f.key);
    ASSERT_TRUE(served && served->csp) << f.key;
    const std::vector<std::string> policy = split(*served->csp, "; ");
    auto script_src =
        std::find_if(policy.begin(), policy.end(), [](const std::string& d) { return d.starts_with("script-src "); });
    ASSERT_NE(script_src, policy.end()) << f.key;
    const std::vector<std::string> sources = split(*script_src, " ");
    for (const auto& w : want) EXPECT_NE(std::find(sources.begin(), sources.end(), w), sources.end()) << f.key;
  }
  EXPECT_EQ(pages, a.page_digests.size());
  ASSERT_EQ(a.page_digests[0].key, "/index.html");
  EXPECT_GT(inline_scripts, 0u);
}

TEST(Assets, ResolvingPaths) {
  SecurityConfig s = default_security();
  const EmbeddedAssets& a = embedded_assets();
  auto index = resolve_asset(a, s, "/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime, "text/html");
  ASSERT_TRUE(index->csp);
  EXPECT_EQ(*index->csp, page_policy(s, a, "/index.html"));
  for (const char* path :
       {"/", "", "/library", "/library/", "/library/12", "/../secret", "/%2e%2e/secret", "/%ff%fe"}) {
    auto r = resolve_asset(a, s, path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->bytes, index->bytes) << path;
    EXPECT_EQ(r->mime, "text/html") << path;
    EXPECT_TRUE(r->csp) << path;
  }
  auto version = resolve_asset(a, s, "/_app/version.json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->mime, "application/json");
  EXPECT_FALSE(version->csp);
  EXPECT_EQ(version->bytes, decompress_embedded(file("/_app/version.json")));
  EXPECT_EQ(Json::parse(version->bytes).size(), 1u);
  auto encoded = resolve_asset(a, s, "/%5Fapp/version.json");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->bytes, version->bytes);
  auto icon = resolve_asset(a, s, "/favicon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->mime, "image/png");
  EXPECT_FALSE(icon->csp);
  for (const auto& f : a.files) {
    if (!f.key.ends_with(".js")) continue;
    auto js = resolve_asset(a, s, f.key);
    ASSERT_TRUE(js);
    EXPECT_EQ(js->mime, "text/javascript");
    EXPECT_FALSE(js->csp);
  }
}

std::string brotli(std::string_view plain) {
  size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(Assets, LookupOrderAndTypesOnASmallTable) {
  std::string pic = brotli("<svg/>"), page = brotli("<p>docs</p>"), png = brotli("\x89PNG\r\n\x1a\nrest");
  auto span = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  const EmbeddedFile files[] = {
      {"/docs.html", span(page), 11},
      {"/guide/index.html", span(page), 11},
      {"/logo.svg", span(pic), 6},
      {"/shot.bin", span(png), 12},
  };
  EmbeddedAssets a{files, {}, {}};
  SecurityConfig s = default_security();
  EXPECT_EQ(resolve_asset(a, s, "/docs")->mime, "text/html");
  EXPECT_TRUE(resolve_asset(a, s, "/docs")->csp);
  EXPECT_EQ(resolve_asset(a, s, "/guide/")->bytes.size(), 11u);
  EXPECT_EQ(resolve_asset(a, s, "/logo.svg")->mime, "image/svg+xml");
  EXPECT_EQ(resolve_asset(a, s, "/shot.bin")->mime, "image/png");
  // Without a start page, a path that names nothing finds nothing.
  EXPECT_FALSE(resolve_asset(a, s, "/"));
  EXPECT_FALSE(resolve_asset(a, s, "/missing"));

  std::string broken = "not brotli";
  EmbeddedFile bad{"/index.html", span(broken), 40};
  EXPECT_THROW(decompress_embedded(bad), Error);
}

TEST(Assets, WindowIconIsThePageIconsPixels) {
  const WindowIcon& icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba[3], 0);  // the corner is transparent
  size_t centre = (16 * 32 + 4) * 4;
  EXPECT_EQ(icon.rgba[centre + 3], 255);
  EXPECT_EQ(icon.rgba[centre + 0], 108);
}

}  // namespace
}  // namespace larkspool
