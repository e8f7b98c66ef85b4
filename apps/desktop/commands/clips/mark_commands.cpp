/*
 * Carries out the page's requests on marks and answers its reads as JSON. Each change looks up its
 * document, takes the snapshot, writes and records the undo entry within one hold of the library's
 * lock, so all four speak of the same state. Retexting, moving and deleting share change_mark;
 * cancelling has its own path because it may take an entry out of the history instead of adding
 * one. Times on an edit are stored as a VOD and a time in its footage, and are mapped back onto
 * the edit's timeline when read.
 */
#include "apps/desktop/commands/clips/mark_commands.h"

#include <cmath>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/mark_json.h"
#include "apps/desktop/runtime.h"
#include "core/clips/mark_changes.h"
#include "core/clips/messages.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/clips/undo_history.h"
#include "core/paths/clip_names.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace {

// Doubles as the check of the kind: callers ask for the label before taking the lock, so an
// unknown kind is refused before the library is touched. The match is exact, so "Cut" is refused.
std::string_view added_label(std::string_view kind) {
  if (kind == "highlight") return "Highlight added";
  if (kind == "chapter") return "Chapter added";
  if (kind == "cut") return "Cut added";
  throw Error(std::string(clips_texts::not_a_mark_kind));
}

// Refuses NaN, the infinities and negative times; 0 is accepted. The length of the video is not
// compared here.
void check_video_time(double time) {
  if (!std::isfinite(time) || time < 0) throw Error(std::string(clips_texts::mark_outside_video));
}

// No text stays none, and clean_title may itself answer none, so a text that was sent can still
// end up as no text.
std::optional<std::string> cleaned(const std::optional<std::string>& text) {
  return text ? larkspool::clean_title(*text) : std::nullopt;
}

// Reads the edit's pieces as they are now, so it must run under the same lock as the write that
// uses the answer. A time that falls on no piece is an error.
larkspool::SourceTime edit_footage(const Library& lib, int64_t edit, double time) {
  auto at = larkspool::edit_time_to_source(larkspool::clip_pieces(lib, edit), time);
  if (!at) throw Error(std::string(clips_texts::mark_outside_edit));
  return *at;
}

Doc doc_of_mark(const Library& lib, int64_t mark) {
  auto doc = larkspool::mark_clip(lib, mark);
  if (!doc) throw Error(std::string(clips_texts::mark_gone));
  return *doc;
}

// The clip that holds the mark's row, which the moving calls need beside the mark's id.
int64_t holder_of(const Library& lib, int64_t mark) {
  auto clip = larkspool::clip_of_mark(lib, mark);
  if (!clip) throw Error(std::string(clips_texts::mark_gone));
  return *clip;
}

// One change of the document of an existing mark, recorded under `label`.
template <class F>
void change_mark(AppState& state, int64_t mark, std::string_view label, F&& change) {
  // A throw from `change` leaves before the undo entry and the aftermath, so neither happens for a
  // refused change. The snapshot has to come before the transaction, or the entry would have
  // nothing to go back to.
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    Doc doc = doc_of_mark(lib, mark);
    auto before = larkspool::snapshot_or_none(lib, doc);
    larkspool::in_transaction(lib, [&](Library& l) { change(l, doc); });
    larkspool::push_undo_entry(state.undo_history, lib, doc, std::string(label), std::move(before));
    after_clip_change(state, lib, doc);
  });
}

}  // namespace

JsonText cmd_add_mark(AppState& state, int64_t vod_id, double time, std::optional<std::string> kind,
                      std::optional<std::string> text) {
  check_video_time(time);
  std::string k = kind.value_or("cut");
  std::string_view label = added_label(k);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    // Checked first so that a missing VOD is reported as such, before a snapshot or an insert is
    // tried.
    if (!larkspool::get_vod(lib, vod_id)) throw Error(std::string(larkspool::rows_texts::vod_gone));
    Doc doc{Doc::Kind::vod, vod_id};
    auto before = larkspool::snapshot_or_none(lib, doc);
    larkspool::VodMark m = larkspool::in_transaction(
        lib, [&](Library& l) { return larkspool::insert_user_mark(l, vod_id, k, cleaned(text), time, *state.clock); });
    larkspool::push_undo_entry(state.undo_history, lib, doc, std::string(label), std::move(before));
    return JsonText{write_mark_json(m)};
  });
}

JsonText cmd_add_edit_mark(AppState& state, int64_t edit_id, double time, std::string kind,
                           std::optional<std::string> text) {
  std::string_view label = added_label(kind);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    // Only the pieces tell which times the edit has, so the time is judged here, under the lock,
    // and not by check_video_time.
    larkspool::SourceTime at = edit_footage(lib, edit_id, time);
    std::optional<std::string> t = cleaned(text);
    Doc doc{Doc::Kind::edit, edit_id};
    auto before = larkspool::snapshot_or_none(lib, doc);
    int64_t id = larkspool::in_transaction(lib, [&](Library& l) {
      return larkspool::add_mark_txn(l, edit_id, at.vod_id, kind, t, at.time, *state.clock);
    });
    larkspool::push_undo_entry(state.undo_history, lib, doc, std::string(label), std::move(before));
    after_clip_change(state, lib, doc);
    // The time sent, not the footage's: the page placed it there.
    return JsonText{write_mark_json(larkspool::VodMark{id, at.vod_id, kind, time, t, {}})};
  });
}

void cmd_set_mark_text(AppState& state, int64_t id, std::optional<std::string> text) {
  change_mark(state, id, "Text changed", [&](Library& lib, const Doc&) {
    // False means no such mark; throwing inside the transaction undoes it and keeps the step out
    // of the history.
    if (!larkspool::set_mark_text_txn(lib, id, cleaned(text))) throw Error(std::string(clips_texts::mark_gone));
  });
}

void cmd_move_mark(AppState& state, int64_t id, double time) {
  check_video_time(time);
  change_mark(state, id, "Mark moved", [&](Library& lib, const Doc& doc) {
    // The time is on the timeline of the mark's own document: for a VOD it is stored as sent, for
    // an edit it is first mapped to the footage.
    if (doc.kind == Doc::Kind::vod) {
      larkspool::update_mark_time(lib, holder_of(lib, id), std::nullopt, id, time);
    } else {
      larkspool::SourceTime at = edit_footage(lib, doc.id, time);
      // A move across pieces can land in another VOD, so the VOD is written along with the time.
      larkspool::move_mark_txn(lib, holder_of(lib, id), std::nullopt, id, at.vod_id, at.time);
    }
  });
}

void cmd_delete_mark(AppState& state, int64_t id) {
  // A mark that is already gone is no error, so deleting twice is harmless. Should it vanish
  // between this look and the next, change_mark reports it as gone.
  bool there = larkspool::run_unpoisoned(state.write_library,
                                         [&](Library& lib) { return larkspool::mark_clip(lib, id).has_value(); });
  if (!there) return;
  // Looked up again: another change may have taken it meanwhile.
  change_mark(state, id, "Mark removed", [&](Library& lib, const Doc&) { larkspool::delete_mark_txn(lib, id); });
}

void cmd_cancel_mark(AppState& state, int64_t id) {
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto doc = larkspool::mark_clip(lib, id);
    if (!doc) return;
    auto before = larkspool::snapshot_or_none(lib, *doc);
    larkspool::in_transaction(lib, [&](Library& l) { larkspool::delete_mark_txn(l, id); });
    // The state after the removal is what withdraw_newest compares with. Without this snapshot
    // nothing can be withdrawn, and the removal is recorded as an ordinary step.
    auto now = larkspool::snapshot_or_none(lib, *doc);
    // The history's lock lasts only for this statement; it is released before push_undo_entry is
    // handed the same history.
    bool withdrawn = now && larkspool::withdraw_newest(*state.undo_history.lock(), *doc, *now);
    if (!withdrawn) larkspool::push_undo_entry(state.undo_history, lib, *doc, "Mark removed", std::move(before));
    after_clip_change(state, lib, *doc);
  });
}

JsonText cmd_edit_marks(AppState& state, int64_t id) {
  return TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](Library& lib) {
      auto pieces = larkspool::clip_pieces(lib, id);
      std::vector<larkspool::VodMark> out;
      for (auto& p : larkspool::map_marks_to_pieces(pieces, larkspool::clip_marks(lib, id))) {
        larkspool::MarkFields fields = std::move(p.mark.fields);
        // The stored end belongs to the footage; the answer needs the one on the edit's timeline.
        fields.end = p.end;
        out.push_back(
            {p.mark.id, p.mark.vod_id, std::move(p.mark.kind), p.at, std::move(p.mark.text), std::move(fields)});
      }
      return JsonText{write_mark_list_json(out)};
    });
  });
}

JsonText cmd_list_marks(AppState& state, int64_t vod_id) {
  return TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](Library& lib) {
      larkspool::JsonWriter w;
      // Room for a long answer up front, without counting the rows first: past it the text
      // doubles, and what is never written into costs nothing.
      w.reserve(size_t(4) << 20);
      w.open_array();
      // Rows are written as they are read, with no list of marks built in between; a VOD without
      // marks gives "[]".
      larkspool::each_vod_mark_row(lib, vod_id, [&](const larkspool::VodMarkRow& m) { write_mark_json(w, m); });
      w.close_array();
      return JsonText{w.take()};
    });
  });
}

}  // namespace larkspool::desktop
