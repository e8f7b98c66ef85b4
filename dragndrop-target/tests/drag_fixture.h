#pragma once
// Real drags onto a real web view: an X display and a session bus of the test's own, a
// GTK window with a WebKitWebView carrying the drop target and a handler that records what
// it is told, the drag source peer (tests/support/drag_source.cpp) in a window beside it,
// and the pointer driven with xdotool as a user would. There is no window manager: the
// windows are placed where the test wants them. Every wait is for a condition, with a
// generous deadline.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "core/clock.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "dragndrop-target/drop_target.h"
#include "tests/support/main_loop.h"
#include "tests/support/own_display.h"
#include "tests/support/temp_dir.h"

namespace larkspool::dragndrop::testing {

namespace fs = std::filesystem;
using larkspool::testing::OwnBus;
using larkspool::testing::OwnDisplay;
using larkspool::testing::TempDir;

// What the handler was told; the sinks write into it from the fetch thread.
struct Record {
  std::mutex mutex;
  std::vector<DragEvent> events;
  std::vector<std::string> failures;  // fetch_error_text of each
  struct Received {
    std::string name;
    std::string bytes;
    std::optional<FetchOutcome> outcome;  // set by finish
  };
  std::vector<std::shared_ptr<Received>> received;
  std::vector<std::string> refused;  // names accepts_name said no to
  void clear() {
    std::lock_guard held(mutex);
    events.clear();
    failures.clear();
    received.clear();
    refused.clear();
  }
};

class RecordingSink : public DataSink {
public:
  explicit RecordingSink(std::shared_ptr<Record::Received> r, std::shared_ptr<Record> rec)
      : r_(std::move(r)), rec_(std::move(rec)) {}
  std::optional<FetchError> write(std::string_view block) override {
    std::lock_guard held(rec_->mutex);
    r_->bytes.append(block);
    return std::nullopt;
  }
  void finish(FetchOutcome outcome) override {
    std::lock_guard held(rec_->mutex);
    r_->outcome = std::move(outcome);
  }

private:
  std::shared_ptr<Record::Received> r_;
  std::shared_ptr<Record> rec_;
};

class RecordingHandler : public DropHandler {
public:
  RecordingHandler(std::shared_ptr<Record> r, std::optional<fs::path> folder)
      : rec_(std::move(r)), folder_(std::move(folder)) {}
  void on_drag_event(const DragEvent& e) override {
    std::lock_guard held(rec_->mutex);
    rec_->events.push_back(e);
  }
  bool accepts_name(const std::string& name) override {
    std::lock_guard held(rec_->mutex);
    const bool ok = !name.ends_with(".txt");
    if (!ok) rec_->refused.push_back(name);
    return ok;
  }
  std::vector<Receipt> receive_data(std::vector<Offer> offers) override {
    std::vector<Receipt> out;
    std::lock_guard held(rec_->mutex);
    for (Offer& o : offers) {
      auto r = std::make_shared<Record::Received>();
      r->name = o.name;
      rec_->received.push_back(r);
      out.push_back({o, std::make_unique<RecordingSink>(r, rec_)});
    }
    return out;
  }
  std::optional<fs::path> receive_folder() override { return folder_; }
  void on_receive_failed(const FetchError& failure) override {
    std::lock_guard held(rec_->mutex);
    rec_->failures.push_back(fetch_error_text(failure));
  }

private:
  std::shared_ptr<Record> rec_;
  std::optional<fs::path> folder_;
};

// A program the test started, its output lines gathered as they come.
struct Peer {
  Child child;
  Receiver<std::string> lines;
  std::vector<std::string> seen;
  std::thread reader;
  ~Peer() {
    child = Child();  // killed, so its output ends
    if (reader.joinable()) reader.join();
  }
  // Takes the lines that came so far; true when `line` is among all seen.
  bool saw(const std::string& line) {
    while (auto l = lines.try_recv()) seen.push_back(*l);
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  }
};

class DragTest : public ::testing::Test {
protected:
  static constexpr int kSourceX = 0, kSourceY = 0, kSource = 200;  // the source's window
  static constexpr int kTargetX = 300, kTargetY = 50, kWidth = 600, kHeight = 400;

  void SetUp() override {
    if (!display.start("1024x768x24")) GTEST_SKIP() << "no Xvfb here";
    if (!bus.start()) GTEST_SKIP() << "no dbus-daemon here";
    display.use();
    bus.use();
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_move(GTK_WINDOW(window), kTargetX, kTargetY);
    view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<body></body>", nullptr);
    gtk_widget_show_all(window);
    ASSERT_TRUE(
        pump_until([&] { return gtk_widget_get_mapped(view) && gtk_widget_get_allocated_width(view) == kWidth; }));
  }

  void TearDown() override {
    peers.clear();
    if (window) gtk_widget_destroy(window);
    settle();
  }

  // The drop target with a recording handler; `folder` none: the library isn't open.
  void install(std::optional<fs::path> folder, DropTargetOptions options = {}) {
    options.clock = clock;
    install_drop_target(view, std::make_unique<RecordingHandler>(record, std::move(folder)), std::move(options));
  }
  void install() { install(received); }

  // Runs the main loop until `done`, for at most 60 s.
  static bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return larkspool::testing::pump_until(done, limit);
  }
  // Runs the main loop for a while of real time: for what must not happen.
  static void pump_for(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    pump_until([&] { return std::chrono::steady_clock::now() >= end; });
  }
  static void settle() { pump_for(std::chrono::milliseconds(50)); }

  Peer& start(fs::path program, std::vector<std::string> args, const std::string& ready = "ready") {
    Command c(std::move(program));
    c.args = std::move(args);
    c.stderr_mode = Stdio::Inherit;
    auto p = std::make_unique<Peer>();
    p->child = spawn(c);
    auto [to, from] = channel<std::string>();
    p->lines = std::move(from);
    p->reader = std::thread([fd = p->child.take_stdout(), to = std::move(to)]() mutable {
      pipe_line_reader(std::move(fd), std::move(to));
    });
    Peer& peer = *p;
    peers.push_back(std::move(p));
    EXPECT_TRUE(pump_until([&] { return peer.saw(ready); })) << c.program << " didn't come up";
    return peer;
  }
  // The drag source in its window beside the target.
  Peer& source(std::vector<std::string> args) {
    std::vector<std::string> all = {"--at", std::to_string(kSourceX) + "," + std::to_string(kSourceY), "--size",
                                    std::to_string(kSource) + "," + std::to_string(kSource)};
    all.insert(all.end(), args.begin(), args.end());
    return start(fs::path(LARKSPOOL_BINARY_DIR) / "tests/support/larkspool_drag_source", all);
  }
  Peer& service(std::vector<std::string> args) {
    return start(fs::path(LARKSPOOL_SOURCE_DIR) / "tests/support/fake-dbus-service", std::move(args));
  }

  // Presses in the source, moves onto the web view in 20 px steps 20 ms apart, and lets go
  // at (x, y) of the view; `leave_first` moves out of the window and back before the drop.
  // For a drag the handler hears (`heard`), the release waits until it heard the pointer
  // there: the source passes positions on when it can, and a drop may otherwise land short.
  void drag_to(int x, int y, bool leave_first = false, bool heard = true) {
    std::vector<std::string> a = {"mousemove", "100", "100", "mousedown", "1"};
    int px = 100, py = 100;
    auto step_to = [&](int tx, int ty) {
      while (px != tx || py != ty) {
        px += std::clamp(tx - px, -20, 20);
        py += std::clamp(ty - py, -20, 20);
        a.insert(a.end(), {"sleep", "0.02", "mousemove", std::to_string(px), std::to_string(py)});
      }
    };
    step_to(kTargetX + x, kTargetY + y);
    if (leave_first) {
      step_to(kTargetX + kWidth + 60, kTargetY + y);
      step_to(kTargetX + x, kTargetY + y);
    }
    xdotool(a);
    if (heard) {
      auto there = [&] {
        auto e = events();
        return !e.empty() && (e.back().kind == DragEvent::Kind::Over || e.back().kind == DragEvent::Kind::Enter) &&
               e.back().x == x && e.back().y == y;
      };
      // On a busy machine the source may begin its drag only after the last move: a pixel's
      // move away and back gives it a motion to pass on.
      const std::string sx = std::to_string(kTargetX + x), sy = std::to_string(kTargetY + y);
      bool got = pump_until(there, std::chrono::seconds(2));
      for (int i = 0; !got && i < 30; i++) {
        xdotool({"mousemove", std::to_string(kTargetX + x + 1), sy, "sleep", "0.02", "mousemove", sx, sy});
        got = pump_until(there, std::chrono::seconds(2));
      }
      EXPECT_TRUE(got) << "the pointer never got to " << x << "," << y;
    }
    xdotool({"sleep", "0.1", "mouseup", "1"});
  }

  void xdotool(std::vector<std::string> args) {
    Command c("/usr/bin/xdotool");
    c.args = std::move(args);
    Child run = spawn(c);
    std::optional<ExitStatus> done;
    ASSERT_TRUE(pump_until([&] { return (done = run.try_wait()).has_value(); }));
    ASSERT_TRUE(done->success());
  }

  std::vector<DragEvent> events() {
    std::lock_guard held(record->mutex);
    return record->events;
  }
  std::vector<std::string> failures() {
    std::lock_guard held(record->mutex);
    return record->failures;
  }
  // The received files once every one finished.
  std::vector<std::shared_ptr<Record::Received>> finished() {
    std::lock_guard held(record->mutex);
    for (auto& r : record->received)
      if (!r->outcome) return {};
    return record->received;
  }
  // The drop folders left in the receive folder.
  std::vector<fs::path> drop_folders() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(received, ec)) out.push_back(e.path());
    return out;
  }

  OwnDisplay display;
  OwnBus bus;
  TempDir dir;
  fs::path received = dir.path() / "received";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<Record> record = std::make_shared<Record>();
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  std::vector<std::unique_ptr<Peer>> peers;
};

}  // namespace larkspool::dragndrop::testing
