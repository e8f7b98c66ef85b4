#pragma once
// The shell's own records, shared by its source files only; GTK and WebKit types stay here.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>

#include "shell/app.h"

namespace larkspool::shell {

class Updater;
struct FileDrops;

class WindowImpl final : public Window {
public:
  WindowImpl(App& app, const WindowConfig& config, const std::string& url);
  ~WindowImpl() override;

  const std::string& label() const override { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  void show() override;
  void hide() override;
  void unminimize() override;
  void focus() override;
  bool is_visible() const override;
  void set_fullscreen(bool on) override;
  bool is_fullscreen() const override { return fullscreen_; }
  bool prefers_dark() const override;
  void set_background(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void add_listener(std::function<void(const RunEvent&)> listener) override;

  // Page event subscriptions: event name -> (subscription id, page callback id).
  uint64_t listen(const std::string& event, uint64_t handler);
  void unlisten(const std::string& event, uint64_t id);
  void deliver(const std::string& event, const Json& payload);

  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool fullscreen_ = false;
  std::vector<std::function<void(const RunEvent&)>> listeners_;
  std::multimap<std::string, std::pair<uint64_t, uint64_t>> subscriptions_;
  uint64_t next_subscription_ = 1;
  std::shared_ptr<FileDrops> file_drops_;  // while the page hears file drags
};

// Follows file-list drags over the window's web view and tells its page
// (drag_drop.h). The web view still takes them as it would.
std::shared_ptr<FileDrops> follow_file_drops(App& app, const std::string& label, WebKitWebView* view);

class App {
public:
  Context context;
  std::vector<PluginKind> plugins;
  SecondStartHandler on_second_start;
  InvokeHandler invoke;
  SetupHook setup;
  RunEventHandler on_event;
  bool automation = false;
  std::weak_ptr<App> self;

  GtkApplication* gtk = nullptr;
  WebKitWebContext* web = nullptr;
  std::thread::id main_thread;
  bool activated = false;
  bool exit_announced = false;
  std::atomic<int> exit_status{0};

  std::mutex state_mutex;
  std::map<std::type_index, std::shared_ptr<void>> states;
  std::map<std::string, std::unique_ptr<WindowImpl>, std::less<>> windows;  // main thread
  std::shared_ptr<Updater> updater;                                         // made at its first use, on the main thread

  AppHandle handle() { return AppHandle(self.lock()); }
  bool has_plugin(PluginKind k) const;
  void run_event(const RunEvent& e);
  void request_exit(int status);
  WindowImpl* window_of(WebKitWebView* view);
  Updater& updater_plugin();
};

// Answers requests to the ipc scheme of the app's web context.
void register_ipc_scheme(App& app);

// The shell's own commands ("plugin:{plugin}|{op}"); false when the name is none of them.
bool handle_shell_command(App& app, WindowImpl& window, InvokeRequest& request);

}  // namespace larkspool::shell
