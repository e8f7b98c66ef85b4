// Downloading one footage section with yt-dlp, one download at a time across all callers.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/footage/messages.h"
#include "apps/desktop/messages.h"
#include "core/clips/repoint.h"
#include "core/error.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/messages.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_rows.h"
#include "core/sites/download.h"
#include "core/sites/lookup.h"
#include "core/sites/messages.h"
#include "core/sites/playable.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

constexpr double margin = 30;  // seconds fetched on each side of what was asked
constexpr std::chrono::seconds info_fresh_for{1200};
constexpr std::chrono::milliseconds watch_interval{500};
constexpr uint32_t default_video_height = 1080;

// yt-dlp takes the first alternative between slashes that the site can serve. For 1080 that is the
// best picture up to 1080 lines, then the smallest one above it, and at last whatever "ba" (audio
// alone) or "b" finds. Every part gets the protocol filter separately, because a filter binds only
// to its own alternative.
std::string default_selector(uint32_t height) {
  const std::string h = std::to_string(height);
  std::string selector;
  for (const std::string& part : {"bv*[height<=" + h + "]+ba", "b[height<=" + h + "]", "wv*[height>" + h + "]+ba",
                                  "w[height>" + h + "]", std::string("ba"), std::string("b")})
    selector += (selector.empty() ? "" : "/") + larkspool::with_protocol_filter(part);
  return selector;
}

// A file that cannot be read by stat, such as a missing one, counts as stale and leads to a new
// lookup. An age of 1199 seconds is fresh and 1200 is not; a modification time in the future gives
// a negative age and so counts as fresh.
bool is_fresh(const fs::path& info, const larkspool::Clock& clock) {
  struct stat st {};
  if (::stat(info.c_str(), &st) != 0) return false;
  auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return clock.wall_now() - modified < info_fresh_for;
}

// Cleaning up is best effort: an unreadable folder ends the walk without an error. The separate
// error code for removal keeps one stubborn entry from stopping the loop, which tests ec.
void remove_section_work_files(const fs::path& work, std::string_view name) {
  std::error_code ec;
  for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_section_work_entry(larkspool::utf8_lossy(it->path().filename().native()), name)) continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

// Into the footage folder under the name the sweep and the plans pass over.
fs::path move_in(const fs::path& finished, const fs::path& part) {
  fs::create_directories(part.parent_path());
  std::error_code ec;
  // A rename fails across file systems, which happens when the work folder and the footage folder
  // lie on different ones; then the file is copied, and the original stays behind in the work
  // folder.
  fs::rename(finished, part, ec);
  if (!ec) return part;
  fs::copy_file(finished, part, fs::copy_options::overwrite_existing, ec);
  if (ec) throw larkspool::os_error(ec.value(), "copy " + larkspool::display_path(finished));
  return part;
}

// The watcher's thread: a pass, then half a second unless the download is done.
class Watcher {
public:
  // The thread starts in the constructor's body, when all members that run() uses are already
  // initialised.
  Watcher(AppState& state, WatchedSection section) : state_(state), section_(std::move(section)) {
    thread_ = larkspool::start_thread(std::string(footage_watch_thread_name), [this] { run(); });
  }
  ~Watcher() { stop(); }
  void set_progress(double fraction) { progress_.store(fraction); }
  void stop() {
    {
      // Setting done_ under the mutex closes the gap between the watcher's test of it and its
      // going to sleep; otherwise the wake-up could be missed for a whole interval. A second call
      // is harmless, as the thread is then no longer joinable.
      std::lock_guard held(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

private:
  void run() {
    WatchState last;
    for (;;) {
      // The pass runs without the mutex, so stop() can set done_ meanwhile and then waits in join
      // for the pass to end.
      watch_footage_pass(state_, section_, progress_.load(), last);
      std::unique_lock held(mutex_);
      if (woken_.wait_for(held, watch_interval, [&] { return done_; })) return;
    }
  }
  AppState& state_;
  const WatchedSection section_;
  std::atomic<double> progress_{0};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  std::thread thread_;
};

void send_final_progress(AppState& state, int64_t vod, double start, double end, bool ok) {
  larkspool::Json payload = larkspool::Json::object();
  payload["vod_id"] = vod;
  payload["from"] = start;
  payload["to"] = end;
  payload["progress"] = ok ? 1.0 : 0.0;
  payload["usable"] = ok ? larkspool::Json(end) : larkspool::Json(nullptr);
  state.events("footage-progress", payload);
}

}  // namespace

void download_footage(AppState& state, int64_t vod, const std::optional<std::string>& format,
                      const larkspool::CancelFlag& cancel, const std::function<void(double)>& progress, double from,
                      double to) {
  // Waiting in short steps lets a caller queued behind another download notice its own
  // cancellation. The lock is then held until this function returns or throws.
  std::unique_lock busy(state.jobs->footage.busy, std::defer_lock);
  while (!busy.try_lock_for(larkspool::cancel_poll_interval)) larkspool::check_canceled(cancel);

  std::optional<larkspool::Vod> v;
  // Looked up only once the download lock is held, since the download waited for may have fetched
  // this very section. If v is still empty afterwards and nothing covers the range, the record is
  // gone.
  bool covered = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    if (find_footage(state, lib, vod, from, to)) return true;
    v = larkspool::get_vod(lib, vod);
    return false;
  });
  if (covered) return;
  if (!v) throw Error(std::string(larkspool::rows_texts::vod_gone));
  if (v->source_path) throw Error(larkspool::fill_text(larkspool::footage_texts::source_missing, {v->title}));

  const fs::path storage = state.folders.storage;
  std::optional<larkspool::YtDlpTool> ytdlp = larkspool::find_ytdlp(larkspool::tools_folder(state.folders));
  if (!ytdlp) throw Error(std::string(larkspool::sites_texts::downloader_missing));
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!ffmpeg) throw Error(std::string(larkspool::ffmpeg_missing));

  // Asked for 10 to 100 of a 120 second video, this fetches 0 to 120: 10 - 30 is raised to 0 and
  // 100 + 30 is cut to the duration. Without a known duration the end stays at 130. The file name
  // carries this widened range, not the one asked for.
  const double start = std::max(from - margin, 0.0);
  double end = to + margin;
  if (v->duration) end = std::min(end, *v->duration);
  const std::string name = footage_name(vod, start, end);
  const fs::path work = larkspool::work_folder(state.folders);
  fs::create_directories(work);
  const fs::path info = larkspool::footage_info_path(storage, vod);
  const bool fresh = is_fresh(info, *state.clock);
  std::string selector = format ? *format
                                : default_selector(larkspool::load_settings(larkspool::settings_file(state.folders))
                                                       .video_height.value_or(default_video_height));
  // The link was checked when it was added; the host it names may point elsewhere by now.
  std::string link =
      larkspool::check_web_link(v->url, [&](const std::string& host) { return state.http->resolve(host); });

  std::exception_ptr failed;
  {
    // The inner block ends the watcher and joins its thread before the code below clears the fetch
    // state and sends the final progress, so no late pass can follow them.
    Watcher watcher(state, {work, "footage-" + name, start, end, vod});
    try {
      // Must come before the download, which is given the same info path.
      if (!fresh) larkspool::lookup_link(*ytdlp, link, info, cancel, *state.http, *state.clock);
      larkspool::YtDlpDownload request{*ytdlp, link, info, work / ("footage-" + name),
                                       larkspool::Sections{start, end, selector, *ffmpeg, true, false}};
      fs::path finished = larkspool::ytdlp_download(
          request, cancel,
          [&](double fraction) {
            watcher.set_progress(fraction);
            if (progress) progress(fraction);
          },
          *state.http, *state.clock);
      const fs::path footage = larkspool::footage_folder(state.folders);
      fs::path part = move_in(finished, footage / (name + ".part.mkv"));
      // The library was not locked during the download, so the record may have been removed since
      // the first check. Checking again and renaming under one lock keeps a removal from slipping
      // in between; for a record that is gone, the part file is deleted instead.
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
        if (!larkspool::get_vod(lib, vod) || larkspool::vod_is_gone(lib, vod)) {
          std::error_code ec;
          fs::remove(part, ec);
          throw Error(std::string(larkspool::rows_texts::vod_gone));
        }
        fs::path kept = footage / (name + ".mkv");
        std::error_code ec;
        // Both names are in the footage folder, so this is a plain rename, and the final name
        // appears only once the file is complete.
        fs::rename(part, kept, ec);
        if (ec) throw larkspool::os_error(ec.value(), "move " + larkspool::display_path(part));
        larkspool::touch_access_time(kept, state.clock->wall_now());
      });
    } catch (...) {
      // Kept rather than thrown on, so that the state reset, the final event and the cleanup below
      // run after a failure too.
      failed = std::current_exception();
    }
  }
  *state.jobs->footage.fetch.lock() = std::nullopt;
  refresh_player_footage(state, vod);
  send_final_progress(state, vod, start, end, !failed);
  if (failed) {
    // Rethrown here only to learn its kind. A canceled download says nothing against the looked-up
    // info, so the file stays for the next attempt; any other failure, including an exception not
    // derived from std::exception, discards it.
    bool canceled = false;
    try {
      std::rethrow_exception(failed);
    } catch (const std::exception& e) {
      canceled = larkspool::is_canceled(e);
    } catch (...) {
    }
    std::error_code ec;
    if (!canceled) fs::remove(info, ec);  // the next attempt looks the link up again
  }
  remove_section_work_files(work, name);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace larkspool::desktop
