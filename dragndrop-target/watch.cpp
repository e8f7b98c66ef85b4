// The watch of a drop folder that another program saves into: its files are complete once
// they stopped changing and no process holds one of them open. The process scan reads every
// process's open files, so it runs on a short thread of its own, one at a time.
#include <sys/stat.h>

#include <system_error>

#include "core/paths/components.h"
#include "core/text.h"
#include "core/thread.h"
#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/drop_target_internal.h"
#include "dragndrop-target/messages.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

namespace {

struct Watch {
  fs::path folder;
  std::vector<ListedFile> listing;
  Clock::Mono changed_at, started_at;
  bool changed = false;             // since the watch began
  std::optional<DropContext> drop;  // taken out when it delivers
  guint timer = 0;
  bool scanning = false;
};
using WatchRef = std::shared_ptr<Watch>;

const DropTargetOptions& options_of(const Watch& w) { return w.drop->state->options; }

void deliver_once(Watch& w, DropOutcome outcome) {
  if (w.timer) g_source_remove(w.timer);
  w.timer = 0;
  DropContext drop = std::move(*w.drop);
  w.drop.reset();
  deliver_dropped_paths(std::move(drop), std::move(outcome));
}

void deliver_files(Watch& w) {
  std::vector<fs::path> files = list_files(w.folder);
  DropOutcome out;
  for (size_t i = 0; i < files.size(); ++i) {
    Offer o;
    struct stat st {};
    if (::stat(files[i].c_str(), &st) == 0) o.size = uint64_t(st.st_size);
    o.name = utf8_lossy(file_name_of(files[i].string()));
    o.index = i;
    out.offers.push_back(std::move(o));
  }
  out.folder.emplace(w.folder, std::move(files));
  deliver_once(w, std::move(out));
}

void give_up(Watch& w, std::string_view why) { deliver_once(w, failed_outcome(w.folder, std::string(why))); }

void scan_processes(const WatchRef& watch);

// Files that stay open unchanged, or never stop changing, end the drop rather than being
// watched for ever.
bool too_long(const Watch& w, Clock::Mono now) {
  const DropTargetOptions& o = options_of(w);
  return now - w.changed_at >= o.unfinished || now - w.started_at >= o.watch_limit;
}

// One pass; true when the watch is done.
bool check(const WatchRef& watch) {
  Watch& w = *watch;
  if (!w.drop) return true;
  if (w.scanning) return false;
  const DropTargetOptions& o = options_of(w);
  const Clock::Mono now = o.clock->now();
  std::vector<ListedFile> listing = list_drop_folder(w.folder);
  if (listing != w.listing) {
    w.listing = std::move(listing);
    w.changed_at = now;
    w.changed = true;
  } else if (w.listing.empty()) {
    if (now - w.started_at < o.nothing_came) return false;
    give_up(w, texts::nothing_came);
    return true;
  } else if (!w.changed || now - w.changed_at >= o.quiet) {
    if (!too_long(w, now)) {
      scan_processes(watch);
      return false;
    }
  }
  if (!too_long(w, now)) return false;
  give_up(w, texts::never_finished);
  return true;
}

gboolean on_scanned(gpointer data) {
  auto* result = static_cast<std::pair<WatchRef, bool>*>(data);
  Watch& w = *result->first;
  w.scanning = false;
  if (!w.drop) return G_SOURCE_REMOVE;
  // A change while the scan ran is a change: the next passes look again.
  if (!result->second && list_drop_folder(w.folder) == w.listing) {
    deliver_files(w);
  } else {
    if (too_long(w, options_of(w).clock->now())) give_up(w, texts::never_finished);
  }
  return G_SOURCE_REMOVE;
}

void scan_processes(const WatchRef& watch) {
  watch->scanning = true;
  // The thread touches only the folder's path and the answer: the watch is let go of on
  // this thread, never on that one.
  auto* result = new std::pair<WatchRef, bool>(watch, false);
  auto post = [](std::pair<WatchRef, bool>* r) {
    g_idle_add_full(G_PRIORITY_DEFAULT, on_scanned, r,
                    [](gpointer p) { delete static_cast<std::pair<WatchRef, bool>*>(p); });
  };
  try {
    start_detached_thread("drop-scan", [result, folder = watch->folder, post] {
      result->second = folder_in_use(folder);
      post(result);
    });
  } catch (const std::system_error&) {
    result->second = folder_in_use(watch->folder);
    post(result);
  }
}

gboolean on_tick(gpointer data) {
  WatchRef watch = *static_cast<WatchRef*>(data);
  // A pass that delivers stops the timer by returning, not by removing it.
  const guint timer = watch->timer;
  watch->timer = 0;
  if (check(watch)) return G_SOURCE_REMOVE;
  watch->timer = timer;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void check_extracted_files(const fs::path& folder, DropContext drop) {
  auto watch = std::make_shared<Watch>();
  watch->folder = folder;
  watch->listing = list_drop_folder(folder);
  watch->started_at = watch->changed_at = drop.state->options.clock->now();
  watch->drop = std::move(drop);
  if (check(watch)) return;
  const auto every = guint(options_of(*watch).watch_every.count());
  watch->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, every, on_tick, new WatchRef(watch),
                                    [](gpointer p) { delete static_cast<WatchRef*>(p); });
}

}  // namespace larkspool::dragndrop
