#pragma once
// What the player tests share: fixtures made with the real ffmpeg, a sink that records what
// the threads tell it, the player's threads counted by name, and waits with a deadline.
#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/media/tests/media_test_util.h"
#include "core/text.h"
#include "player/shared.h"

namespace larkspool::testing {

// A small h264 file of testsrc pictures: `seconds` long at `fps`, `w` x `h`.
// Odd sizes need full chroma in the file (yuv444p); the decoder still gives yuv420p.
inline std::filesystem::path test_video(const std::filesystem::path& out, int w, int h, int fps, double seconds,
                                        bool sound = false) {
  const std::string pix_fmt = (w % 2 || h % 2) ? "yuv444p" : "yuv420p";
  const std::string src = "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
                          ":rate=" + std::to_string(fps) + ":duration=" + format_double(seconds);
  Args args = {"-f", "lavfi", "-i", src};
  if (sound) args = with_args(args, {"-f", "lavfi", "-i", "sine=duration=" + format_double(seconds)});
  args = with_args(args, {"-c:v", "libx264", "-pix_fmt", pix_fmt, "-g", std::to_string(fps)});
  if (sound) args = with_args(args, {"-c:a", "aac"});
  return make_fixture(out, args);
}

// How many of this process's threads carry the name.
inline int threads_named(const std::string& wanted) {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == wanted) ++n;
  }
  closedir(d);
  return n;
}

// The player's threads, all names together.
inline int player_threads() {
  int n = 0;
  for (const char* name : {"play", "sound", "preview", "decode", "probe"}) n += threads_named(name);
  return n;
}

// Real time: looks every millisecond until `done` holds or `limit` passed.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Records every notice with the shown time at that moment.
struct Recorded {
  SinkEvent event;
  std::optional<double> shown;
};
struct SinkLog {
  std::mutex m;
  std::vector<Recorded> seen;
  size_t count(SinkEvent e) {
    std::lock_guard l(m);
    size_t n = 0;
    for (const auto& r : seen) n += r.event == e;
    return n;
  }
};
class RecordingSink : public PictureSink {
public:
  RecordingSink(std::shared_ptr<SinkLog> log, PlayerShared* shared) : log_(std::move(log)), shared_(shared) {}
  void notify(SinkEvent e) override {
    std::optional<double> shown = *shared_->shown.lock();
    std::lock_guard l(log_->m);
    log_->seen.push_back({e, shown});
  }

private:
  std::shared_ptr<SinkLog> log_;
  PlayerShared* shared_;
};

}  // namespace larkspool::testing
