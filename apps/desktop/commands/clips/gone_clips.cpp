/*
 * Removes from one bar the shown, ready clips whose rendered file has been deleted. It works in
 * three passes: the library lists the candidates, the disk is checked with the library let go, and
 * the library is taken again to test each clip anew and delete the rows in one transaction. The
 * undo entry and the cleaning up follow the commit.
 */
#include "apps/desktop/commands/clips/gone_clips.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_change.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/runtime.h"
#include "core/clips/read.h"
#include "core/clips/write.h"
#include "core/error.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

bool file_is_gone(const fs::path& file) {
  fs::path folder = file.parent_path();
  // A bare file name has no folder to check, and a root is its own parent; neither counts as gone.
  if (folder.empty() || folder == file) return false;
  std::error_code ec;
  // A missing folder may mean a drive that is not there, so its files are not taken for deleted.
  if (!fs::is_directory(folder, ec) || ec) return false;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) return false;  // follows links
  // Another error, such as a denied folder, proves nothing about the file, so it does not count as
  // gone.
  return errno == ENOENT || errno == ENOTDIR;
}

namespace {

using Candidate = std::pair<int64_t, std::string>;

// Tested twice: when the bar is listed and again just before the delete.
bool candidate(const Clip& c) { return c.shown && c.status == ClipStatus::Ready && c.file_path; }

}  // namespace

void cmd_forget_gone_clips(AppState& state, std::optional<int64_t> vod_id, std::optional<int64_t> edit_id) {
  // The two sides are equal when both ids are given or neither is; exactly one must say whose bar
  // it is.
  if (vod_id.has_value() == edit_id.has_value()) throw larkspool::Error(std::string(clip_texts::whose_bar));
  Doc doc = vod_id ? Doc{Doc::Kind::vod, *vod_id} : Doc{Doc::Kind::edit, *edit_id};
  std::vector<Candidate> candidates = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::vector<Candidate> out;
    for (const Clip& c : vod_id ? larkspool::vod_bar_clips(lib, *vod_id) : larkspool::bar_clips(lib, *edit_id))
      if (candidate(c)) out.emplace_back(c.id, *c.file_path);
    return out;
  });
  std::vector<Candidate> gone = TaskRuntime::get().blocking([&] {
    std::vector<Candidate> out;
    for (const Candidate& c : candidates)
      if (file_is_gone(c.second)) out.push_back(c);
    return out;
  });
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::vector<ClipRemoval> removals;
    for (const auto& [id, file] : gone) {
      auto c = larkspool::get_clip(lib, id);
      // Kept when it was hidden, cut again or given another file meanwhile.
      if (!c || !candidate(*c) || *c->file_path != file) continue;
      removals.push_back(removal_of(lib, *c));
    }
    auto before = snapshot_or_none(lib, doc);
    larkspool::in_transaction(lib, [&](Library& l) {
      for (const ClipRemoval& r : removals) larkspool::delete_clip_row(l, r.clip);
    });
    larkspool::push_undo_entry(state.undo_history, lib, doc,
                               one_or_many(removals.size(), "Clip's file deleted", "Clips' files deleted"),
                               std::move(before));
    after_clip_change(state, lib, doc);
    for (const ClipRemoval& r : removals) finish_removal(state, r);
  });
}

}  // namespace larkspool::desktop
