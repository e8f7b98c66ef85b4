// Start-up to a shown window: the real program, a fresh data folder each run, timed from the
// spawn to the moment the X server maps its main window (a MapNotify on the root window for a
// window whose _NET_WM_PID is the program's). Nothing in the program is changed or traced for
// it. Beside it, in the same run and interleaved with it, the floor: a bare GTK 3 + WebKit2GTK
// window that loads a tiny page and shows itself once the page's script has run
// (bench/bare_window.cpp), and the same window shown at once.
//
// Runs under a display and a session bus (bench/startup_time.sh provides both):
//   startup_time [--runs N] [--binary PATH] [--bare PATH] [--vods N] [--fixes N] [--verbose] [--make DIR]
// Libraries: an empty data folder, and one of N listed VODs, F of whose rows the storage
// audit has to fix, as a library from an older version leaves them. Goal: the empty library
// within 1.15 times the bare window's median.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/library.h"
#include "core/process/spawn.h"
#include "tests/support/library.h"
#include "tests/support/temp_dir.h"

// Last: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int runs = 9;
  fs::path binary = fs::path(LARKSPOOL_BINARY_DIR) / "apps" / "desktop" / "larkspool";
  fs::path bare = fs::path(LARKSPOOL_BINARY_DIR) / "bench" / "bare_window";
  int vods = 10'000;
  int fixes = 3'000;
  bool verbose = false;
  std::optional<fs::path> make_only;  // only make the large library there, to profile a start
};

// A library as the program finds it in its data folder: `vods` listed VODs, each with a
// finished stretch, its chat fetched and its channel known; the first `fixes` of them are
// files on this computer whose audio row still names the file itself (older versions
// recorded it so; the audit forgets it).
void make_library(const fs::path& data, int vods, int fixes) {
  fs::create_directories(data);
  larkspool::testing::TestLibrary t(larkspool::LibraryFolders{data, data, std::nullopt});
  larkspool::in_transaction(t.lib, [&](larkspool::Library& lib) {
    for (int i = 0; i < vods; ++i) {
      larkspool::testing::VodSpec spec;
      spec.title = "Stream " + std::to_string(i);
      spec.duration = 3600.0 + i;
      int64_t id = t.add_listed_vod(spec);
      t.add_stretch(id, 0, spec.duration, "done");
      lib.prepare("UPDATE vods SET chat = 'done', channel_login = 'someone', channel_url = ?2 WHERE id = ?1")
          .bind_all(id, std::string("https://www.twitch.tv/someone"))
          .run();
      if (i < fixes) {
        std::string file = "/home/someone/Videos/stream-" + std::to_string(i) + ".mkv";
        lib.prepare("UPDATE vods SET source_path = ?2, audio_path = ?2, audio_ext = 'mkv' WHERE id = ?1")
            .bind_all(id, file)
            .run();
      }
    }
  });
}

long wm_pid(Display* d, Window w, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &value) == Success &&
      value && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(value));
  if (value) XFree(value);
  return pid;
}

// One start: the seconds from the spawn to the window being mapped, or none when the program
// ended or 60 s passed first.
std::optional<double> one_start(const Options& o, const fs::path& binary, const std::vector<std::string>& args,
                                const std::optional<fs::path>& library) {
  larkspool::testing::TempDir home;
  const fs::path data = home / "data" / "app.larkspool";
  fs::create_directories(data);
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  if (library) fs::copy(*library, data, fs::copy_options::recursive);

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display: run under bench/startup_time.sh or xvfb-run\n");
    std::exit(2);
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  XSync(d, False);

  larkspool::Command cmd(binary);
  for (const auto& a : args) cmd.arg(a);
  cmd.set_env("HOME", home.path().string())
      .set_env("XDG_DATA_HOME", (home / "data").string())
      .set_env("XDG_CONFIG_HOME", (home / "config").string())
      .set_env("XDG_CACHE_HOME", (home / "cache").string())
      .set_env("XDG_RUNTIME_DIR", (home / "runtime").string())
      .set_env("GTK_A11Y", "none")
      .set_env("NO_AT_BRIDGE", "1");
  cmd.stdout_mode = o.verbose ? larkspool::Stdio::Inherit : larkspool::Stdio::Null;
  cmd.stderr_mode = cmd.stdout_mode;
  const auto start = Clock::now();
  larkspool::Child child = larkspool::spawn(std::move(cmd));
  const auto deadline = start + std::chrono::seconds(60);

  std::optional<double> shown;
  while (!shown && Clock::now() < deadline && !child.try_wait()) {
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != MapNotify || e.xmap.override_redirect) continue;
    if (wm_pid(d, e.xmap.window, pid_atom) == child.pid())
      shown = std::chrono::duration<double>(Clock::now() - start).count();
  }
  larkspool::kill_child_group(child);
  XCloseDisplay(d);
  return shown;
}

struct Row {
  std::string name;
  std::vector<double> times;
  double median() const {
    std::vector<double> s = times;
    std::sort(s.begin(), s.end());
    size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  double best() const { return *std::min_element(times.begin(), times.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--binary") o.binary = fs::absolute(next());
    else if (a == "--bare") o.bare = fs::absolute(next());
    else if (a == "--vods") o.vods = std::atoi(next().c_str());
    else if (a == "--fixes") o.fixes = std::atoi(next().c_str());
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--make") o.make_only = next();
    else {
      std::fprintf(stderr,
                   "usage: startup_time [--runs N] [--binary PATH] [--bare PATH] [--vods N] [--fixes N] [--verbose] "
                   "[--make DIR]\n");
      return 2;
    }
  }
  if (o.make_only) {
    make_library(*o.make_only, o.vods, o.fixes);
    return 0;
  }
  larkspool::testing::TempDir made;
  const fs::path big = made / "library";
  make_library(big, o.vods, o.fixes);

  Row bare{"bare window, once its script ran", {}};
  Row at_once{"bare window, shown at once", {}};
  Row empty{"ours, empty library", {}};
  Row full{"ours, " + std::to_string(o.vods) + " VODs, " + std::to_string(o.fixes) + " to fix", {}};
  // Interleaved, so a busy moment of the machine falls on all alike.
  for (int r = 0; r < o.runs; ++r) {
    for (auto* row : {&bare, &at_once, &empty, &full}) {
      std::optional<double> t;
      if (row == &bare) t = one_start(o, o.bare, {}, std::nullopt);
      else if (row == &at_once) t = one_start(o, o.bare, {"--at-once"}, std::nullopt);
      else t = one_start(o, o.binary, {}, row == &full ? std::optional(big) : std::nullopt);
      if (!t) {
        std::fprintf(stderr, "%s: the window was not shown within 60 s\n", row->name.c_str());
        return 1;
      }
      row->times.push_back(*t);
    }
  }
  std::printf("%-36s %5s %10s %10s %10s\n", "start", "runs", "median s", "best s", "× bare");
  for (const Row* row : {&bare, &at_once, &empty, &full})
    std::printf("%-36s %5zu %10.3f %10.3f %10.2f\n", row->name.c_str(), row->times.size(), row->median(), row->best(),
                row->median() / bare.median());
  const double ratio = empty.median() / bare.median();
  std::printf("empty library: %.2f× the bare window (goal: at most 1.15×) %s\n", ratio,
              ratio <= 1.15 ? "met" : "NOT met");
  return 0;
}
