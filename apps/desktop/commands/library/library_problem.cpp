/*
 * Sets a library that failed to open aside by renaming its files into new folders, and puts them
 * back if a rename fails. move_library_aside picks a free name, collects the whole list of moves,
 * makes the folders and then renames in list order with the library file first. The remaining
 * commands report the problem's text or show the library's place on disk.
 */
#include "apps/desktop/commands/library/library_problem.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "apps/desktop/messages.h"
#include "core/db/open.h"
#include "core/error.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {
using larkspool::shell::AppHandle;
namespace texts = larkspool::desktop_texts;

namespace {

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Times before 1970 count as 1970-01-01. tm_year counts from 1900 and tm_mon from 0, so 124, 0 and
// 5 give "2024-01-05".
std::string utc_date(std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (secs < 0) secs = 0;
  time_t t = time_t(secs);
  struct tm tm {};
  gmtime_r(&t, &tm);
  std::string year = std::to_string(tm.tm_year + 1900);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday);
}

// stat follows links, so a link whose target is missing counts as absent, as does any path that
// cannot be read.
bool exists_following(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// lstat looks at the entry itself, so a dangling link still counts and is moved along.
bool exists_no_follow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

void make_dirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) throw larkspool::os_error(ec.value());
}

}  // namespace

// The name must be free in both folders because the two halves share it. If
// "library-broken-2024-01-05" is taken in either, "-2" is tried, then "-3".
std::string set_aside_name(const larkspool::LibraryFolders& f, std::chrono::system_clock::time_point now) {
  std::string base = "library-broken-" + utc_date(now);
  for (uint64_t n = 1;; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (!exists_following(f.data / name) && !exists_following(f.storage / name)) return name;
  }
}

std::string move_library_aside(const LibraryProblem& lp, std::chrono::system_clock::time_point now,
                               const RenameFn& rename_hook) {
  auto rename = [&](const fs::path& from, const fs::path& to) {
    if (rename_hook) return rename_hook(from, to);
    // The hook and the system call share one convention, 0 or an errno value, so a test's failure
    // takes the same path as a real one.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  if (!lp.problem || !lp.folders) throw Error(std::string(texts::nothing_to_set_aside));
  const auto& f = *lp.folders;
  std::string name = set_aside_name(f, now);
  fs::path data_side = f.data / name, storage_side = f.storage / name;

  struct Move {
    fs::path src, dst;
  };
  std::vector<Move> moves;
  const fs::path& lib = lp.library_file;
  std::string lib_name = lib.filename().string();
  moves.push_back({lib, data_side / lib.filename()});
  // SQLite names these after the whole file name, as in "x.db-wal". The -wal file can hold
  // committed changes that the main file lacks, so it has to travel with it.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = lib.parent_path() / (lib_name + suffix);
    if (exists_no_follow(side)) moves.push_back({side, data_side / side.filename()});
  }
  {
    std::error_code ec;
    // The folder is walked to its end before any rename, since moving entries would change it
    // during the walk. A folder that cannot be opened adds no backups and does not stop the move.
    for (fs::directory_iterator it(lib.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (larkspool::is_library_backup_name(entry)) moves.push_back({it->path(), data_side / it->path().filename()});
    }
  }
  for (auto& e : larkspool::storage_folder_entries(f.storage))
    if (exists_no_follow(e)) moves.push_back({e, storage_side / e.filename()});

  std::optional<Error> failure;
  std::vector<Move> done;
  try {
    make_dirs(data_side);
    make_dirs(storage_side);
  } catch (Error& e) {
    // The error is kept rather than passed on, so a failure here leaves through the same undo and
    // cleanup as a failed rename.
    failure = std::move(e);
  }
  if (!failure) {
    for (size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      // The library file at index 0 is always tried, so its absence is a failure. Later entries
      // that have vanished since the list was made are skipped.
      if (i > 0 && !exists_no_follow(m.src)) continue;
      if (int err = rename(m.src, m.dst)) {
        failure = larkspool::os_error(err).context("move " + larkspool::display_path(m.src) + " to " +
                                                   larkspool::display_path(m.dst));
        break;
      }
      done.push_back(m);
    }
  }
  if (!failure) return name;

  std::vector<std::string> stuck;
  // Undoes the finished moves, newest first, and goes on past a failure so that as much as
  // possible returns to its place.
  for (auto it = done.rbegin(); it != done.rend(); ++it)
    if (rename(it->dst, it->src) != 0) stuck.push_back(larkspool::display_path(it->dst));
  // With everything back, the new folders are removed and the first error is thrown; rmdir removes
  // only empty folders. Otherwise the message lists what stayed in the new folders, together with
  // that error.
  if (stuck.empty()) {
    ::rmdir(storage_side.c_str());
    ::rmdir(data_side.c_str());
    throw std::move(*failure);
  }
  std::string list;
  for (auto& s : stuck) list += (list.empty() ? "" : ", ") + s;
  throw Error(larkspool::fill_text(texts::partly_set_aside, {list, failure->message()}));
}

// Asking with an error code makes an unreadable path count as no file instead of throwing. A bare
// file name has an empty parent, so the file's own path is answered then.
fs::path library_item_to_show(const LibraryProblem& lp) {
  std::error_code ec;
  if (fs::is_regular_file(lp.library_file, ec)) return lp.library_file;
  fs::path parent = lp.library_file.parent_path();
  return parent.empty() ? lp.library_file : parent;
}

larkspool::Json cmd_library_problem(const LibraryProblem& p) {
  return p.problem ? larkspool::Json(*p.problem) : larkspool::Json(nullptr);
}

std::string cmd_set_library_aside(const LibraryProblem& p, const larkspool::Clock& clock) {
  return move_library_aside(p, clock.wall_now());
}

void cmd_show_library(const LibraryProblem& p, AppHandle app) {
  fs::path item = library_item_to_show(p);
  std::error_code ec;
  // canonical resolves links and needs an existing item, so a missing folder ends in the "find"
  // error before the file manager is asked.
  fs::path canonical = fs::canonical(item, ec);
  if (ec) throw larkspool::os_error(ec.value()).context("find " + larkspool::display_path(item));
  app.show_item_in_folder(canonical);
}

}  // namespace larkspool::desktop
