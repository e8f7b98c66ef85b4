/*
 * Brings the storyboards folder into line with the library's rows. The pass first removes
 * storyboards that no longer belong to a known VOD or a reachable source, then unfinished
 * ".sb-new" files, and last queues VODs whose storyboards need work. Dropping one VOD's
 * storyboards also has to clear the cache of opened boards that the frame command reads.
 */
#include <set>
#include <system_error>

#include "apps/desktop/storyboards/storyboards.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"
#include "core/storyboard/storyboard.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
template <class F>
void each_storyboard_entry(const fs::path& folder, F&& f) {
  // The paths are gathered before the first call, because the callbacks delete entries of the
  // folder being listed.
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const fs::path& p : entries) f(p, p.filename().string());
}

// A storyboard of a file that is gone goes, unless the file's folder is gone too (a drive
// that isn't mounted keeps its storyboards).
bool media_gone(const larkspool::Storyboard& b) {
  fs::path media(b.header.source.path);
  std::error_code ec;
  if (fs::exists(media, ec)) return false;
  return fs::is_directory(media.parent_path(), ec);
}

// The first source whose storyboard is missing, stale or unfinished.
bool needs_work(const fs::path& second, int64_t vod, const std::vector<fs::path>& sources) {
  for (const fs::path& f : sources) {
    larkspool::MediaIdentity id;
    try {
      id = larkspool::media_identity(f);
    } catch (const std::exception&) {
      // A source that can't be identified now is no reason to queue work; the other sources still
      // decide.
      continue;
    }
    try {
      larkspool::Storyboard b = larkspool::open_storyboard(larkspool::storyboard_path(second, vod, f));
      if (b.header.source != id || !b.complete()) return true;
    } catch (const std::exception&) {
      return true;
    }
  }
  return false;
}
}  // namespace

void tidy_storyboards(AppState& state) {
  std::vector<larkspool::Vod> vods;
  try {
    vods = larkspool::run_unpoisoned(state.write_library, [](Library& lib) { return larkspool::list_vod_rows(lib); });
  } catch (const std::exception&) {
    // Going on with no rows would make every storyboard look like one of an unknown VOD and delete
    // it.
    return;
  }
  std::set<int64_t> known;
  for (const auto& v : vods) known.insert(v.id);
  const fs::path folder = larkspool::storyboards_folder(state.folders);
  each_storyboard_entry(folder, [&](const fs::path& p, const std::string& name) {
    auto vod = larkspool::storyboard_vod_id(name);
    if (!vod || !name.ends_with(".sb")) return;
    if (!known.contains(*vod)) return larkspool::remove_quietly(p);
    try {
      if (media_gone(larkspool::open_storyboard(p))) larkspool::remove_quietly(p);
    } catch (const std::exception&) {
      larkspool::remove_quietly(p);
    }
  });
  each_storyboard_entry(folder, [&](const fs::path& p, const std::string& name) {
    if (name.ends_with(".sb-new")) larkspool::remove_quietly(p);
  });
  for (const auto& v : vods) {
    std::vector<fs::path> sources;
    try {
      sources = larkspool::run_unpoisoned(state.write_library,
                                          [&](Library& lib) { return storyboard_sources(state, lib, v.id); });
    } catch (const std::exception&) {
      // One VOD whose sources can't be read is passed over; the rest still get their turn.
      continue;
    }
    if (needs_work(state.folders.storage, v.id, sources)) queue_storyboard(state, v.id);
  }
}

void forget_vod_storyboard(AppState& state, int64_t vod) {
  // The job is cancelled before its files are removed. The cached boards must go too: they are
  // found by path, so a board left there would be used without opening the file again.
  cancel_storyboard(state.jobs->storyboards, vod);
  larkspool::remove_vod_storyboards(larkspool::storyboards_folder(state.folders), vod);
  auto boards = state.storyboard_caches.boards.lock();
  std::erase_if(
      *boards, [&](const auto& entry) { return larkspool::storyboard_vod_id(entry.first.filename().string()) == vod; });
}

void delete_storyboards(AppState& state, int64_t vod) {
  // Forgetting comes first, since its cancel would otherwise hit the request queued here.
  forget_vod_storyboard(state, vod);
  queue_storyboard(state, vod);
}

}  // namespace larkspool::desktop
