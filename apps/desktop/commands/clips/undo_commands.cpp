#include "apps/desktop/commands/clips/undo_commands.h"

#include <algorithm>
#include <exception>

#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/runtime.h"
#include "core/clips/bar_changes.h"
#include "core/clips/bars.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/snapshot.h"
#include "core/clips/undo_history.h"
#include "core/clips/vod_marks.h"
#include "core/clips/write.h"

namespace larkspool_lib {

using larkspool::BarChange;
using larkspool::DocSnapshot;
using larkspool::Error;
using larkspool::Library;
using larkspool::Side;

namespace {

// What a step leaves for after its commit.
struct Aftermath {
  std::vector<int64_t> queued;  // clips whose content came back, to cut again
  std::vector<std::pair<int64_t, int64_t>> renumbered;
};

void carry_out(Library& lib, const BarChange& change, const larkspool::Clock& clock, Aftermath& after) {
  switch (change.kind) {
    case BarChange::Kind::restore:
      larkspool::restore_clip_txn(lib, change.id, change.target.clip, clock);
      after.queued.push_back(change.id);
      return;
    case BarChange::Kind::rename:
      larkspool::rename_clip_txn(lib, change.id, change.target.clip.title);
      return;
    case BarChange::Kind::take_off:
    case BarChange::Kind::bring_back:
      // Only clip changes take clips off a bar or bring them back, and they record no entry
      // yet; failing keeps the entry for when they can be carried out.
      throw Error("A clip of this change can't be brought back or taken off yet.");
  }
}

// The bar towards the target's, then in the target's order (the owner's revision raised).
void restore_bar(Library& lib, const Doc& doc, std::optional<int64_t> owner, const DocSnapshot& source,
                 const DocSnapshot& target, const larkspool::Clock& clock, Aftermath& after) {
  for (const BarChange& c : larkspool::plan_bar_changes(source.bar, target.bar, larkspool::shown_bar(lib, doc)))
    carry_out(lib, c, clock, after);
  if (!owner) return;
  if (auto order = larkspool::bar_target_order(target.bar, larkspool::shown_bar(lib, doc)))
    larkspool::change_clip(lib, *owner, std::nullopt, [&] { larkspool::set_bar_positions(lib, *order); });
}

void restore_doc(Library& lib, const Doc& doc, const DocSnapshot& source, const DocSnapshot& target,
                 const larkspool::Clock& clock, Aftermath& after) {
  using V = DocSnapshot::Variant;
  if (doc.kind == Doc::Kind::vod) {
    if (source.variant != V::vod || target.variant != V::vod) return;
    if (source.marks != target.marks) larkspool::vod_marks_restore_txn(lib, doc.id, target.marks, clock);
    restore_bar(lib, doc, larkspool::whole_clip_of(lib, doc.id), source, target, clock, after);
  } else {
    if (source.variant != V::edit || target.variant != V::edit) return;
    if (!(source.own_clip == target.own_clip)) larkspool::restore_clip_txn(lib, doc.id, target.own_clip, clock);
    restore_bar(lib, doc, doc.id, source, target, clock, after);
  }
}

larkspool::Json doc_json(const Doc& d) {
  return {{"kind", d.kind == Doc::Kind::vod ? "vod" : "edit"}, {"id", d.id}};
}

larkspool::Json step(AppState& state, const Doc& view, Side side) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> larkspool::Json {
    Aftermath after;
    std::optional<Doc> doc;
    int64_t revision = 0;
    std::string label;
    larkspool::run_unpoisoned(state.undo_history, [&](larkspool::History& history) {
      auto entry = larkspool::take_reachable(history, side, view);
      if (!entry) return;
      const DocSnapshot& target = side == Side::undo ? entry->before : entry->after;
      const DocSnapshot& source = side == Side::undo ? entry->after : entry->before;
      try {
        larkspool::Transaction tx(lib);
        restore_doc(lib, entry->doc, source, target, *state.clock, after);
        tx.commit();
      } catch (...) {
        larkspool::put_back(history, side, std::move(*entry));
        throw;
      }
      larkspool::renumber_history(history, after.renumbered);
      doc = entry->doc;
      label = entry->label;
      revision = larkspool::doc_revision(lib, *doc);
      larkspool::settle(history, side, std::move(*entry), revision);
    });
    if (!doc) return nullptr;
    for (int64_t clip : after.queued) enqueue_job(state.jobs->clips, clip);
    larkspool::Json kind = doc->kind == Doc::Kind::vod ? "vod" : "edit";
    state.events(restored_event, {{"kind", kind}, {"id", doc->id}, {"revision", revision}});
    return {{"doc", doc_json(*doc)}, {"label", label}, {"revision", revision}};
  });
}

// The distinct VODs of the edit's pieces in play order; none when they cannot be read.
std::vector<int64_t> edit_vods(AppState& state, int64_t edit) {
  std::vector<int64_t> vods;
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      for (const larkspool::Piece& p : larkspool::clip_pieces(lib, edit))
        if (std::find(vods.begin(), vods.end(), p.vod_id) == vods.end()) vods.push_back(p.vod_id);
    });
  } catch (const std::exception&) {
    return {};
  }
  return vods;
}

}  // namespace

void cmd_set_view(AppState& state, std::optional<Doc> view) {
  state.undo_history.lock()->view = view;
  if (!view) return;
  if (view->kind == Doc::Kind::vod) {
    urge(state.jobs->storyboards, view->id);
    return;
  }
  TaskRuntime::get().blocking_pool().submit([shared = state.shared_from_this(), edit = view->id] {
    std::vector<int64_t> vods = edit_vods(*shared, edit);
    // Last to first, so the first piece's VOD ends up at the front.
    for (auto it = vods.rbegin(); it != vods.rend(); ++it) urge(shared->jobs->storyboards, *it);
  });
}

larkspool::Json cmd_undo(AppState& state, Doc view) { return step(state, view, Side::undo); }
larkspool::Json cmd_redo(AppState& state, Doc view) { return step(state, view, Side::redo); }

}  // namespace larkspool_lib
