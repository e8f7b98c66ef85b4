/*
 * Writes the rows of clips, items, marks and renders with bound SQL statements. The insert
 * functions and move_item run plain statements and leave the revision to their caller, while
 * splitting, trimming, moving and removing an item wrap those statements in change_clip. Items
 * form a tree through their parent column, and position orders the siblings under one parent. New
 * items are therefore inserted first and put in place by move_item, which renumbers the siblings.
 * Checks that can throw come before the writes, so a refused edit changes no row.
 */
#include "core/clips/write.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/spans.h"
#include "core/clips/vod_range.h"
#include "core/db/row.h"
#include "core/flicks.h"
#include "core/json.h"

namespace larkspool {

namespace {

// A whole clip holds exactly its VOD's one piece; nothing more may go into it.
void refuse_pieces_into_whole(const Library& lib, int64_t clip, bool only_when_filled) {
  if (!is_whole_clip(lib, clip)) return;
  // With only_when_filled, a whole clip that has no item yet still takes its first piece, which is
  // how insert_root_piece can fill it. An answer that can't be read counts as filled, so the
  // insert is refused.
  if (only_when_filled && !db::first_row(
                               lib, "SELECT EXISTS (SELECT 1 FROM items WHERE clip_id = ?1)",
                               [](const db::Row& r) { return r.flag(0); }, clip)
                               .value_or(true))
    return;
  throw Error(std::string(clips_texts::whole_clip_fixed));
}

std::string people_json(const std::vector<std::string>& people) {
  Json j = Json::array();
  for (const auto& p : people) j.push_back(p);
  return write_json(j);
}

}  // namespace

int64_t created_now(const Clock& clock) { return std::max<int64_t>(unix_seconds(clock), 0); }

int64_t insert_clip(Library& lib, std::string_view title, std::optional<int64_t> bar_owner, const Clock& clock) {
  // The id is the larger of clip_ids.next and one past the highest id in clips: next 8 with
  // highest id 5 gives 8.
  constexpr std::string_view new_id = "(SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids)";
  std::string q;
  if (bar_owner) {
    q = "INSERT INTO clips (id, title, created_at, bar_of, bar_position) VALUES (";
    q += new_id;
    q += ", ?1, ?2, ?3, (SELECT coalesce(max(bar_position), 0) + 1 FROM clips WHERE bar_of = ?3))";
  } else {
    q = "INSERT INTO clips (id, title, created_at, position) VALUES (";
    q += new_id;
    // One below the lowest position, so the new clip sorts first without renumbering the others;
    // the first clip gets -1. Bar clips go the other way, one past the highest on their bar,
    // starting at 1.
    q += ", ?1, ?2, (SELECT coalesce(min(position), 0) - 1 FROM clips))";
  }
  auto st = lib.prepare(q);
  st.bind(1, title).bind(2, created_now(clock));
  if (bar_owner) st.bind(3, *bar_owner);
  st.run();
  // Read before the renders insert below, which would replace the connection's last rowid.
  int64_t id = lib.last_insert_rowid();
  // set_render_encoding only updates, so it relies on this row being there.
  lib.prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind(1, id).run();
  return id;
}

void set_bar_positions(Library& lib, const std::vector<int64_t>& ids) {
  auto st = lib.prepare("UPDATE clips SET bar_position = ?2 WHERE id = ?1");
  int64_t k = 0;
  for (int64_t id : ids) {
    st.reset();
    st.bind(1, id).bind(2, ++k).run();
  }
}

int64_t insert_root_piece(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, std::string_view title,
                          const std::vector<FlickPair>& struck) {
  // The row goes in at position 0 without a parent or origin. A caller adding it beside other
  // items has to set those and call move_item, as split_piece_at does.
  refuse_pieces_into_whole(lib, clip, true);
  lib.prepare(
         "INSERT INTO items (clip_id, position, kind, vod_id, start, end, title, struck) "
         "VALUES (?1, 0, 'piece', ?2, ?3, ?4, ?5, ?6)")
      .bind_all(clip, vod, start, end, title, write_struck(struck))
      .run();
  return lib.last_insert_rowid();
}

std::vector<int64_t> insert_pieces(Library& lib, int64_t clip, const std::vector<PieceToInsert>& records,
                                   std::optional<int64_t> parent) {
  std::vector<int64_t> top;
  // Inserting nothing is accepted for a whole clip too, since this comes before the refusal.
  if (records.empty()) return top;
  refuse_pieces_into_whole(lib, clip, false);
  auto st = lib.prepare(
      "INSERT INTO items (clip_id, parent, position, kind, vod_id, start, end, struck, title, origin) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  std::vector<int64_t> ids;
  ids.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    std::optional<int64_t> row_parent = parent;
    int64_t position = 0;
    if (r.parent) {
      // A record's parent is an index into records, and must name an earlier one, whose row id is
      // already in ids. An index at or past the record's own gives a row without a parent.
      row_parent = *r.parent < i ? std::optional<int64_t>(ids[*r.parent]) : std::nullopt;
      for (size_t k = 0; k < i; ++k)
        if (records[k].parent == r.parent) ++position;
    } else {
      // Position counts the earlier records with the same parent. For A, B under A, C under A,
      // then D, the positions are 0, 0, 1 and 1.
      for (size_t k = 0; k < i; ++k)
        if (!records[k].parent) ++position;
    }
    st.reset();
    st.bind_all(clip, row_parent, position, r.vod_id ? "piece" : "group", r.vod_id, r.start, r.end,
                write_struck(r.struck), r.title, r.origin);
    st.run();
    ids.push_back(lib.last_insert_rowid());
    // Only the records that name no parent in the list are returned; nested ones are reachable
    // through them.
    if (!r.parent) top.push_back(ids.back());
  }
  return top;
}

int64_t insert_group(Library& lib, int64_t clip, const GroupToInsert& group, std::optional<size_t> index,
                     const Clock& clock) {
  refuse_pieces_into_whole(lib, clip, false);
  // The group's row comes first because its pieces need its id as their parent. Position 0 is
  // provisional until move_item runs at the end.
  lib.prepare("INSERT INTO items (clip_id, position, kind, title) VALUES (?1, 0, 'group', ?2)")
      .bind_all(clip, group.title)
      .run();
  int64_t id = lib.last_insert_rowid();
  insert_pieces(lib, clip, group.items, id);
  for (const auto& m : group.marks) insert_mark_row(lib, clip, m, clock);
  move_item(lib, clip, id, index);
  return id;
}

int64_t insert_mark_row(Library& lib, int64_t clip, const MarkToInsert& m, const Clock& clock) {
  auto st = lib.prepare(
      "INSERT INTO marks (clip_id, vod_id, kind, at, text, end_at, category, note, source, people, icon, "
      "imported_as, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  std::optional<int64_t> end_at;
  // The end arrives in seconds and is converted here, whereas m.at is stored as given, already in
  // flicks.
  if (m.fields.end) end_at = flicks_from_seconds(*m.fields.end);
  std::optional<std::string> people;
  // An empty cast is stored as NULL, not as an empty JSON array.
  if (!m.fields.people.empty()) people = people_json(m.fields.people);
  st.bind_all(clip, m.vod_id, m.kind, m.at, m.text, end_at, m.fields.category, m.fields.note, m.fields.source, people,
              m.fields.icon, m.fields.imported_as, created_now(clock));
  st.run();
  return lib.last_insert_rowid();
}

void move_item(Library& lib, int64_t clip, int64_t item, std::optional<size_t> index) {
  // The item itself is left out, so index counts the siblings without it: moving 1 to index 2
  // among 1, 2, 3 gives 2, 3, 1. IS rather than = lets top-level items, whose parent is NULL,
  // match each other.
  std::vector<int64_t> ids = db::all_rows(
      lib,
      "SELECT id FROM items WHERE clip_id = ?1 AND id != ?2 "
      "AND parent IS (SELECT parent FROM items WHERE id = ?2) ORDER BY position, id",
      [](const db::Row& r) { return r.i64(0); }, clip, item);
  // No index, or one past the end, puts the item last.
  size_t at = index && *index <= ids.size() ? *index : ids.size();
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), item);
  auto st = lib.prepare("UPDATE items SET position = ?2 WHERE id = ?1");
  int64_t k = 0;
  for (int64_t id : ids) {
    st.reset();
    st.bind(1, id).bind(2, k++).run();
  }
}

bool split_piece_at(Library& lib, int64_t piece, double t) {
  auto row = get_piece(lib, piece);
  if (!row) return false;
  refuse_whole_clip(lib, row->clip_id);
  std::optional<double> duration;
  double end;
  if (row->end) {
    end = seconds_from_flicks(*row->end);
  } else {
    duration = vod_duration(lib, row->vod_id);
    end = duration.value_or(0.0);
  }
  double start = seconds_from_flicks(row->start);
  // A piece from 10 to 20 can be split at 10.05 but not at 10.03, and a NaN t fails too. An open
  // end on a VOD of unknown length gives an end of 0, which no t can meet when start is 0 or
  // later, so duration is known where it is read below.
  if (!(t > start + 0.04 && t < end - 0.04)) return false;
  int64_t at = flicks_from_seconds(t);
  std::optional<int64_t> parent =
      db::first_row(
          lib, "SELECT parent FROM items WHERE id = ?1", [](const db::Row& r) { return r.opt_i64(0); }, piece)
          .value_or(std::nullopt);
  std::optional<size_t> index;
  {
    size_t before = 0;
    for (const auto& it : item_rows(lib, row->clip_id)) {
      if (it.id == piece) {
        // The second half goes right after the piece: with two siblings before it, index is 3.
        // move_item leaves the added row out of its count, so the index fits as it is.
        index = before + 1;
        break;
      }
      if (it.parent == parent) ++before;
    }
  }
  int64_t old_end = row->end ? *row->end : flicks_from_seconds(*duration);
  change_clip(lib, row->clip_id, std::nullopt, [&] {
    lib.prepare("UPDATE items SET end = ?2 WHERE id = ?1").bind_all(piece, at).run();
    // The second half takes over the title and the whole struck list, as the first half keeps its
    // own.
    int64_t added = insert_root_piece(lib, row->clip_id, row->vod_id, at, old_end, row->title, row->struck);
    // The parent has to be set before move_item, which finds the siblings through the item's
    // stored parent.
    lib.prepare("UPDATE items SET parent = ?2, origin = (SELECT origin FROM items WHERE id = ?3) WHERE id = ?1")
        .bind_all(added, parent, piece)
        .run();
    move_item(lib, row->clip_id, added, index);
  });
  return true;
}

double piece_play_spans(const Library& lib, const std::vector<PieceToInsert>& records) {
  double total = 0;
  for (const auto& r : records) {
    if (!r.vod_id || !r.start) continue;
    double start = seconds_from_flicks(*r.start);
    // An open end runs to the VOD's length, and to 0 when that is unknown. A piece whose kept
    // spans are 10 to 12 and 15 to 20 adds 7 seconds.
    double end = r.end ? seconds_from_flicks(*r.end) : vod_duration(lib, *r.vod_id).value_or(0.0);
    for (const auto& [s, e] : kept_spans(struck_seconds(r.struck), start, end)) total += e - s;
  }
  return total;
}

std::vector<MarkToInsert> marks_in_pieces(const std::vector<MarkToInsert>& marks, const GroupToInsert& group) {
  std::vector<MarkToInsert> out;
  for (const auto& m : marks) {
    if (m.kind == "cut") continue;
    double at = seconds_from_flicks(m.at);
    bool inside = false;
    for (const auto& r : group.items) {
      if (!r.vod_id || !r.start || *r.vod_id != m.vod_id) continue;
      double start = seconds_from_flicks(*r.start);
      // There is no library here to ask for a length, so an open end has no limit.
      double end = r.end ? seconds_from_flicks(*r.end) : std::numeric_limits<double>::infinity();
      // The end is exclusive: with a kept span of 10 to 12, a mark at 10 is inside and one at 12
      // is not. A mark lying in several pieces is still copied once.
      for (const auto& [s, e] : kept_spans(struck_seconds(r.struck), start, end))
        if (at >= s && at < e) inside = true;
      if (inside) break;
    }
    if (inside) out.push_back(m);
  }
  return out;
}

void set_piece_span(Library& lib, int64_t piece, double start, double end) {
  auto row = get_piece(lib, piece);
  if (!row) {
    // A piece deleted meanwhile is no error; a group has no span to give.
    if (item_clip(lib, piece)) throw Error(std::string(clips_texts::group_not_trimmed));
    return;
  }
  refuse_whole_clip(lib, row->clip_id);
  // Checked before change_clip starts, so a refused range leaves the piece as it was. The struck
  // list isn't touched.
  auto [s, e] = checked_vod_range(lib, row->vod_id, start, end);
  change_clip(lib, row->clip_id, std::nullopt,
              [&] { lib.prepare("UPDATE items SET start = ?2, end = ?3 WHERE id = ?1").bind_all(piece, s, e).run(); });
}

void move_piece_txn(Library& lib, int64_t item, size_t index) {
  auto clip = item_clip(lib, item);
  if (!clip) return;
  // move_item keeps the parent, so this reorders an item only among its siblings.
  change_clip(lib, *clip, std::nullopt, [&] { move_item(lib, *clip, item, index); });
}

void remove_piece_txn(Library& lib, int64_t item) {
  auto clip = item_clip(lib, item);
  if (!clip) return;
  refuse_whole_clip(lib, *clip);
  change_clip(lib, *clip, std::nullopt, [&] { lib.prepare("DELETE FROM items WHERE id = ?1").bind(1, item).run(); });
}

void delete_clip_row(Library& lib, int64_t clip) {
  // Read before the delete, because the owner is named on the row being removed. A hidden clip
  // falls through the CASE to NULL.
  std::optional<int64_t> owner = db::first_row(
                                     lib, "SELECT CASE WHEN shown THEN bar_of END FROM clips WHERE id = ?1",
                                     [](const db::Row& r) { return r.opt_i64(0); }, clip)
                                     .value_or(std::nullopt);
  auto remove = [&] { lib.prepare("DELETE FROM clips WHERE id = ?1").bind(1, clip).run(); };
  // A shown bar clip is part of its owner's state; a hidden one or an edit is nobody's.
  if (owner) change_clip(lib, *owner, std::nullopt, remove);
  else remove();
}

bool delete_edit_row(Library& lib, int64_t edit) {
  lib.prepare("DELETE FROM clips WHERE id = ?1 AND position IS NOT NULL AND whole_of IS NULL").bind(1, edit).run();
  // SQLite counts only rows the DELETE removed itself, not those removed by foreign key actions.
  return lib.changes() > 0;
}

void set_render_encoding(Library& lib, int64_t clip, const std::optional<ClipEncoding>& encoding) {
  std::optional<std::string> text;
  if (encoding) text = write_clip_encoding(*encoding);
  lib.prepare("UPDATE renders SET encoding = ?2 WHERE clip_id = ?1").bind_all(clip, text).run();
}

void delete_whole_clip(const Library& lib, int64_t vod) {
  lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind_all(vod).run();
}

}  // namespace larkspool
