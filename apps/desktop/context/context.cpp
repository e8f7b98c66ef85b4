/*
 * Fills the window shell's configuration record from constants, the embedded assets and the
 * command names. build_context_on_thread hands a heap-allocated task to a new thread, which writes
 * the record into a shared slot; after the join the caller moves it out. A failure to start, build
 * or join ends the process, so the caller gets a filled record or no return at all.
 */
#include "apps/desktop/context/context.h"

#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "apps/desktop/messages.h"
#include "core/error.h"
#include "core/hosts.h"
#include "core/log.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool {

namespace {

// The maker's update-signing public key (a minisign public key file, base64).
constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDVBQUJENjU4NDE5NjA2MEQKUldRTkJwWkJX"
    "TmFyV3ZiOG96MDhaS2l3R1JLTnI2clVCSFM1ZDRWdGlUdjJNV0x0dlUwSWgzaVEK";

// _exit ends the whole process at once, from whichever thread calls it, without running
// destructors or atexit handlers.
[[noreturn]] void stop(const std::string& text) {
  log_line(text);
  _exit(101);
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Larkspool";
  w.width = 1200;
  w.height = 800;
  w.min_width = 760;
  w.min_height = 480;
  w.center = false;
  w.create = false;   // the setup hook builds it on the app server's address
  w.visible = false;  // its page shows it as soon as it exists, in the kept theme (start/start.h)
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.fullscreen = w.maximized = false;
  w.focus = w.focusable = true;
  w.decorations = w.shadow = true;
  w.transparent = false;
  w.drag_drop_enabled = true;
  w.allow_link_preview = true;
  return w;
}

// The development address must be a loopback http URL with a port.
void check_dev_url(std::string_view url) {
  std::string_view prefix = "http://127.0.0.1:";
  if (url.substr(0, prefix.size()) != prefix) throw Error("invalid development address");
  std::string_view port = url.substr(prefix.size());
  // One trailing slash is allowed, so "1420/" passes like "1420".
  if (!port.empty() && port.back() == '/') port.remove_suffix(1);
  unsigned n = 0;
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
  // from_chars stops at the first non-digit without an error, so p must also have reached the end:
  // "80a" is refused there, "" by ec, and "0" and "65536" by the range.
  if (ec != std::errc() || p != port.data() + port.size() || n == 0 || n > 65535)
    throw Error("invalid development address");
}

}  // namespace

std::string_view updater_public_key() { return kUpdaterPublicKey; }

AppContext generated_context(const EmbeddedAssets& assets, std::span<const std::string_view> commands) {
  AppContext c;
  c.product_name = "larkspool";
  c.identifier = "app.larkspool";
  c.windows = {main_window()};
  c.security = default_security();
  c.build.dev_url = "http://127.0.0.1:1420";
  check_dev_url(c.build.dev_url);
  c.build.frontend_dist = "../build";
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.bundle.external_bin = {"binaries/larkspool-worker", "binaries/larkspool-worker-cuda"};
  c.plugins = Json::object();
  c.plugins["updater"] = Json{
      {"endpoints", Json::array({"https://" + std::string(kMakerDownloadHost) + "/releases/latest.json"})},
      {"pubkey", std::string(kUpdaterPublicKey)},
      {"windows", Json{{"installMode", "passive"}}},
  };
  c.package.name = "larkspool";
  c.package.version = parse_semver("0.7.3");
  c.package.description = "Searchable transcripts for Kick, Twitch, YouTube and other VODs";
  c.package.authors = "The Larkspool developers";
  c.package.build_name = "larkspool";
  c.acl = std::make_shared<CommandAcl>(default_command_acl(commands));
  c.default_icon = default_window_icon();
  // Only the address is kept, so the table must outlive this record and its copies.
  c.assets = &assets;
  return c;
}

namespace {

struct ContextThread {
  const EmbeddedAssets* assets;
  std::span<const std::string_view> commands;
  // Shared by the starter and the thread; empty until generated_context has returned.
  std::shared_ptr<std::optional<AppContext>> slot;
};

void* run_context_thread(void* arg) {
  // The thread owns the task from here and frees it on return, so the starter must not touch it
  // once the thread has started.
  std::unique_ptr<ContextThread> task(static_cast<ContextThread*>(arg));
  set_thread_name("gen-context");
  // An exception must not leave a thread's start function, so both handlers end in stop. As stop
  // does not return, a normal return means the slot is filled.
  try {
    *task->slot = generated_context(*task->assets, task->commands);
  } catch (const std::exception& e) {
    stop(std::string(desktop_texts::context_panicked) + ": " + e.what());
  } catch (...) {
    stop(std::string(desktop_texts::context_panicked));
  }
  return nullptr;  // the task (and its reference to the slot) goes here
}

}  // namespace

AppContext build_context_on_thread(const EmbeddedAssets& assets, std::span<const std::string_view> commands) {
  auto slot = std::make_shared<std::optional<AppContext>>();
  auto* task = new ContextThread{&assets, commands, slot};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, run_context_thread, task);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // No thread exists to take the task over, so it is freed here.
    delete task;
    stop(std::string(desktop_texts::context_thread_failed));
  }
  err = pthread_join(thread, nullptr);
  if (err != 0) stop(fill_text(desktop_texts::context_join_failed, {os_error(err).message()}));
  // The join makes the thread's write visible here, and a failed build has already ended the
  // process, so the optional holds a value.
  return std::move(**slot);
}

}  // namespace larkspool
