#include "apps/desktop/commands/clips/undo_commands.h"

#include <algorithm>
#include <exception>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/commands/clips/clipboard_cuts.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/runtime.h"
#include "core/clips/bar_changes.h"
#include "core/clips/bars.h"
#include "core/clips/mark_restore.h"
#include "core/clips/read.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"
#include "core/clips/revision.h"
#include "core/clips/snapshot.h"
#include "core/clips/span_clips.h"
#include "core/clips/undo_history.h"
#include "core/clips/vod_marks.h"
#include "core/clips/write.h"
#include "core/rows/messages.h"

namespace larkspool::desktop {

namespace {

// What a step leaves for after its commit.
struct Aftermath {
  std::vector<int64_t> queued;           // clips whose content came back, to cut again
  std::vector<int64_t> pushed;           // clips inserted anew, to cut
  std::vector<int64_t> shown_or_hidden;  // clips to announce
  std::vector<int64_t> cut;              // clips hidden for the clipboard
  std::vector<ClipRemoval> removals;
  std::vector<std::pair<int64_t, int64_t>> renumbered;
};

struct StepContext {
  AppState& state;
  const Doc& doc;
  larkspool::ClipEncoding encoding;
  Aftermath& after;
};

bool on_bar_of(const larkspool::Clip& clip, const Doc& doc) {
  using K = larkspool::ClipBar::Kind;
  return clip.bar == larkspool::ClipBar{doc.kind == Doc::Kind::vod ? K::Vod : K::Edit, doc.id};
}

// A clip whose rendered file a copy on the clipboard carries is only hidden, so a paste can
// still use it; any other leaves the library, its files once the step has committed.
void take_off(Library& lib, int64_t id, StepContext& cx) {
  auto clip = larkspool::get_clip(lib, id);
  if (!clip) return;
  if (clip->shown && clip->status == larkspool::ClipStatus::Ready && clip->file_path &&
      backs_a_copy(clipboard_files(cx.state), *clip->file_path)) {
    larkspool::hide_clip(lib, id);
    cx.after.cut.push_back(id);
    cx.after.shown_or_hidden.push_back(id);
    return;
  }
  cx.after.removals.push_back(removal_of(lib, *clip));
  larkspool::delete_clip_row(lib, id);
}

// The clip itself when it waits hidden on this bar, cut for the clipboard, with the target's
// content; else a new clip made from the target.
void bring_back(Library& lib, const larkspool::BarClip& target, const larkspool::Clock& clock, StepContext& cx) {
  auto clip = larkspool::get_clip(lib, target.id);
  if (clip && !clip->shown && on_bar_of(*clip, cx.doc) && is_cut_for_clipboard(cx.state, target.id)) {
    auto now = larkspool::snapshot_clip(lib, target.id);
    if (now && now->items == target.clip.items && now->marks == target.clip.marks) {
      larkspool::keep_clip_shown(lib, target.id);
      cx.after.shown_or_hidden.push_back(target.id);
      return;
    }
  }
  std::optional<int64_t> owner = cx.doc.id;
  if (cx.doc.kind == Doc::Kind::vod) owner = larkspool::whole_clip_of(lib, cx.doc.id);
  if (!owner) throw Error(std::string(larkspool::rows_texts::vod_gone));
  int64_t fresh = larkspool::insert_bar_clip_txn(lib, *owner, target.clip, clock);
  cx.after.pushed.push_back(fresh);
  cx.after.renumbered.emplace_back(target.id, fresh);
}

void carry_out(Library& lib, const BarChange& change, const larkspool::Clock& clock, StepContext& cx) {
  switch (change.kind) {
    case BarChange::Kind::restore: {
      larkspool::restore_clip_txn(lib, change.id, change.target.clip, clock);
      auto render = larkspool::render_state(lib, change.id, cx.encoding);
      if (render && !render->current)
        larkspool::set_render_status(lib, change.id, larkspool::ClipStatus::Waiting, std::nullopt, std::nullopt,
                                     std::nullopt);
      cx.after.queued.push_back(change.id);
      return;
    }
    case BarChange::Kind::rename:
      larkspool::rename_clip_txn(lib, change.id, change.target.clip.title);
      return;
    case BarChange::Kind::take_off:
      take_off(lib, change.id, cx);
      return;
    case BarChange::Kind::bring_back:
      bring_back(lib, change.target, clock, cx);
      return;
  }
}

bool all_on(const std::vector<int64_t>& ids, const std::vector<int64_t>& bar) {
  return std::all_of(ids.begin(), ids.end(),
                     [&](int64_t id) { return std::find(bar.begin(), bar.end(), id) != bar.end(); });
}

// The current bar as far as a plan over `looked_up` needs it: when each of those clips is on
// the bar, they are found by id and the rest of the bar is never looked at; else all of it.
std::vector<larkspool::BarClip> current_bar(const Library& lib, const Doc& doc, const std::vector<int64_t>& looked_up) {
  std::vector<int64_t> ids = larkspool::shown_bar_ids(lib, doc);
  if (!all_on(looked_up, ids)) return larkspool::shown_bar(lib, doc);
  return larkspool::shown_bar_clips(lib, ids, looked_up);
}

// The bar towards the target's, then in the target's order (the owner's revision raised).
// Only the clips the entry changed are read, unless one of them must be found by content.
void restore_bar(Library& lib, const Doc& doc, std::optional<int64_t> owner, const DocSnapshot& source,
                 const DocSnapshot& target, const larkspool::Clock& clock, StepContext& cx) {
  std::vector<larkspool::BarClip> to = target.bar.to_vector();
  if (!(source.bar == target.bar)) {
    std::vector<larkspool::BarClip> from = source.bar.to_vector();
    auto current = current_bar(lib, doc, larkspool::plan_lookups(from, to));
    for (const BarChange& c : larkspool::plan_bar_changes(from, to, current)) carry_out(lib, c, clock, cx);
  }
  if (!owner) return;
  // The order needs the current bar's ids alone while every target clip is on it by id.
  std::vector<int64_t> ids = larkspool::shown_bar_ids(lib, doc);
  std::vector<larkspool::BarClip> current;
  bool by_id = std::all_of(to.begin(), to.end(), [&](const larkspool::BarClip& t) {
    return std::find(ids.begin(), ids.end(), t.id) != ids.end();
  });
  if (by_id)
    for (int64_t id : ids) current.push_back(larkspool::BarClip{id, {}});
  else current = larkspool::shown_bar(lib, doc);
  if (auto order = larkspool::bar_target_order(to, current))
    larkspool::change_clip(lib, *owner, std::nullopt, [&] { larkspool::set_bar_positions(lib, *order); });
}

void restore_doc(Library& lib, const Doc& doc, const DocSnapshot& source, const DocSnapshot& target,
                 const larkspool::Clock& clock, StepContext& cx) {
  using V = DocSnapshot::Variant;
  if (doc.kind == Doc::Kind::vod) {
    if (source.variant != V::vod || target.variant != V::vod) return;
    if (source.marks != target.marks) larkspool::vod_marks_restore_changed_txn(lib, doc.id, target.marks, clock);
    restore_bar(lib, doc, larkspool::whole_clip_of(lib, doc.id), source, target, clock, cx);
  } else {
    if (source.variant != V::edit || target.variant != V::edit) return;
    if (!(source.own_clip == target.own_clip)) larkspool::restore_clip_txn(lib, doc.id, target.own_clip, clock);
    restore_bar(lib, doc, doc.id, source, target, clock, cx);
  }
}

larkspool::Json doc_json(const Doc& d) { return {{"kind", d.kind == Doc::Kind::vod ? "vod" : "edit"}, {"id", d.id}}; }

larkspool::Json step(AppState& state, const Doc& view, Side side) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> larkspool::Json {
    Aftermath after;
    const larkspool::ClipEncoding encoding = current_clip_encoding(state.folders);
    std::optional<Doc> doc;
    int64_t revision = 0;
    std::string label;
    larkspool::run_unpoisoned(state.undo_history, [&](larkspool::History& history) {
      auto entry = larkspool::take_reachable(history, side, view);
      if (!entry) return;
      const DocSnapshot& target = side == Side::undo ? entry->before : entry->after;
      const DocSnapshot& source = side == Side::undo ? entry->after : entry->before;
      StepContext cx{state, entry->doc, encoding, after};
      try {
        larkspool::Transaction tx(lib);
        restore_doc(lib, entry->doc, source, target, *state.clock, cx);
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
    // Committed: now the lanes, the clipboard, the files and the page.
    for (int64_t clip : after.queued) {
      stop_running_job(state.jobs->clips, clip);
      enqueue_job(state.jobs->clips, clip);
    }
    for (int64_t clip : after.pushed) push_job(state.jobs->clips, clip);
    note_cut_ids(state, after.cut);
    for (int64_t clip : after.shown_or_hidden) emit_clip_by_id(state, lib, clip);
    for (const ClipRemoval& r : after.removals) finish_removal(state, r);
    after_clip_change(state, lib, *doc);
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

}  // namespace larkspool::desktop
