/*
 * Deletes clips, or cuts them by deleting some and hiding others. Each command reads the clips,
 * what removal_of gathers and a snapshot of their documents while the rows are still there, then
 * changes the rows in one transaction. The undo entries are pushed next from those snapshots, and
 * finish_removal comes last. The list commands group the clips by document with docs_of, so a
 * document gets one undo entry however many of its clips go.
 */
#include "apps/desktop/commands/clips/clip_removal_commands.h"

#include <algorithm>
#include <unordered_set>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_change.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/clips/clipboard_cuts.h"
#include "apps/desktop/events/clip_events.h"
#include "core/clips/bars.h"
#include "core/clips/read.h"
#include "core/clips/write.h"

namespace larkspool::desktop {

namespace {

// The documents of the clips, each once in the order first met, with how many of the clips
// are each one's and its before-snapshot.
struct DocChange {
  Doc doc;
  size_t clips = 0;
  std::optional<larkspool::DocSnapshot> before;
};
// Clips of documents A, B, A give A with 2 clips and B with 1. The snapshots are taken after the
// grouping, so once per document.
std::vector<DocChange> docs_of(const Library& lib, const std::vector<Clip>& clips) {
  std::vector<DocChange> out;
  for (const Clip& c : clips) {
    Doc d = doc_of_clip(c);
    auto at = std::find_if(out.begin(), out.end(), [&](const DocChange& x) { return x.doc == d; });
    if (at == out.end()) out.push_back({d, 1, std::nullopt});
    else ++at->clips;
  }
  for (DocChange& d : out) d.before = snapshot_or_none(lib, d.doc);
  return out;
}

// Each id once, where it first stands: a list that names one clip many times reads it once.
std::vector<int64_t> each_once(std::vector<int64_t> ids) {
  std::unordered_set<int64_t> seen;
  // insert answers false in second for an id seen before, and erase_if keeps the order of the
  // rest.
  std::erase_if(ids, [&](int64_t id) { return !seen.insert(id).second; });
  return ids;
}

}  // namespace

void cmd_delete_clip(AppState& state, int64_t id) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto clip = larkspool::get_clip(lib, id);
    if (!clip) return;
    Doc doc = doc_of_clip(*clip);
    auto before = snapshot_or_none(lib, doc);
    // Read while the row is there; finish_removal uses it once the row is gone.
    ClipRemoval removal = removal_of(lib, *clip);
    larkspool::in_transaction(lib, [&](Library& l) { larkspool::delete_clip_row(l, id); });
    larkspool::push_undo_entry(state.undo_history, lib, doc, "Clip deleted", std::move(before));
    after_clip_change(state, lib, doc);
    finish_removal(state, removal);
  });
}

void cmd_delete_clips(AppState& state, std::vector<int64_t> given) {
  const std::vector<int64_t> ids = each_once(std::move(given));
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::vector<Clip> clips;
    std::vector<ClipRemoval> removals;
    for (int64_t id : ids) {
      // A missing clip ends the command here, before a row has changed.
      clips.push_back(clip_or_gone(lib, id));
      removals.push_back(removal_of(lib, clips.back()));
    }
    auto docs = docs_of(lib, clips);
    larkspool::in_transaction(lib, [&](Library& l) {
      for (int64_t id : ids) larkspool::delete_clip_row(l, id);
    });
    // The label goes by each document's own count: two clips deleted from one and one from another
    // give "Clips deleted" and "Clip deleted".
    for (DocChange& d : docs)
      larkspool::push_undo_entry(state.undo_history, lib, d.doc, one_or_many(d.clips, "Clip deleted", "Clips deleted"),
                                 std::move(d.before));
    for (const ClipRemoval& r : removals) finish_removal(state, r);
  });
}

void cmd_cut_clips(AppState& state, std::vector<int64_t> ids) {
  const auto copied = clipboard_files(state);  // before the library's lock
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::vector<Clip> clips;
    std::vector<int64_t> hidden;
    std::vector<ClipRemoval> removals;
    for (int64_t id : ids) {
      clips.push_back(clip_or_gone(lib, id));
      const Clip& c = clips.back();
      // Only a ready clip whose file a copied entry carries is hidden; the others are deleted, and
      // the counts in docs cover both kinds.
      if (c.status == larkspool::ClipStatus::Ready && c.file_path && backs_a_copy(copied, *c.file_path))
        hidden.push_back(id);
      else removals.push_back(removal_of(lib, c));
    }
    auto docs = docs_of(lib, clips);
    larkspool::in_transaction(lib, [&](Library& l) {
      for (const ClipRemoval& r : removals) larkspool::delete_clip_row(l, r.clip);
      for (int64_t id : hidden) larkspool::hide_clip(l, id);
    });
    for (DocChange& d : docs)
      larkspool::push_undo_entry(state.undo_history, lib, d.doc, one_or_many(d.clips, "Clip cut", "Clips cut"),
                                 std::move(d.before));
    note_cut_ids(state, hidden);
    for (int64_t id : hidden) {
      // Caught per clip, so one failed read stops neither the other events nor the removals below.
      try {
        if (auto c = larkspool::get_clip(lib, id)) emit_clip(state.events, *c);
      } catch (const std::exception&) {
        // The clip is hidden all the same; the page reads the bar again on its next look.
      }
    }
    for (const ClipRemoval& r : removals) finish_removal(state, r);
  });
}

}  // namespace larkspool::desktop
