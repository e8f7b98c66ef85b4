/*
 * Keeps the rows of `stretches` from request to done, together with the segments they fill. A
 * caller finds a row with `next_stretch`, claims it by setting its status, stores text and
 * `reached` in step, and ends it with `finish_stretch` or `cut_stretch`. Finishing deletes and
 * rewrites all done rows of the VOD, so the id of a done stretch must not be relied on across a
 * finish.
 */
#include "core/pipeline/stretches.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/db/row.h"
#include "core/paths/paths.h"
#include "core/pipeline/messages.h"
#include "core/rows/messages.h"
#include "core/text.h"

namespace larkspool {

namespace texts = pipeline_texts;

namespace {

constexpr std::string_view columns = "id, vod_id, start, end, status, progress, reached, error, model, audio_ext";
// Pieces no longer than this are dropped and gaps up to this are closed, which absorbs rounding in
// the times.
constexpr double join_gap = 1e-6;

std::vector<Stretch> stretches_where(const Library& lib, std::string_view where, int64_t arg) {
  return db::all_rows(
      lib, "SELECT " + std::string(columns) + " FROM stretches " + std::string(where),
      [&](const db::Row& r) { return read_stretch_row(r, lib); }, arg);
}

// An `end` of infinity stands for a stretch without an end. Pieces with no model count as having
// the same one.
struct Piece {
  double start, end;
  std::optional<std::string> model;
};

// The done stretches painted in order onto an empty line, later ones over earlier ones, then
// cut to what is longer than the join gap, sorted and joined where one model touches itself.
std::vector<Piece> paint_done(const std::vector<const Stretch*>& order) {
  // Painting 40 to 60 by model B over 0 to 100 by model A leaves A 0 to 40, B 40 to 60 and A 60 to
  // 100. Had both been A, the join below would give one piece, 0 to 100.
  std::vector<Piece> pieces;
  for (const Stretch* s : order) {
    double e = s->end.value_or(std::numeric_limits<double>::infinity());
    std::vector<Piece> kept;
    for (Piece& p : pieces) {
      // What sticks out to the left of the new stretch survives, then what sticks out to the
      // right. A piece that doesn't overlap passes whole through one of the two tests.
      double before_end = std::min(s->start, p.end);
      if (p.start < before_end) kept.push_back({p.start, before_end, p.model});
      double after_start = std::max(e, p.start);
      if (p.end > after_start) kept.push_back({after_start, p.end, p.model});
    }
    kept.push_back({s->start, e, s->model});
    pieces = std::move(kept);
  }
  std::erase_if(pieces, [](const Piece& p) { return !(p.end - p.start > join_gap); });
  // The newest piece was appended last wherever it lies, and the join below compares neighbours
  // only, so the order by start has to be restored first.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });
  std::vector<Piece> joined;
  for (Piece& p : pieces) {
    if (!joined.empty() && p.start <= joined.back().end + join_gap && p.model == joined.back().model) {
      joined.back().end = std::max(joined.back().end, p.end);
      continue;
    }
    joined.push_back(std::move(p));
  }
  return joined;
}

// Needs the caller's transaction: between the delete and the last insert the VOD's done stretches
// are incomplete.
void merge_done_stretches(const Library& lib, int64_t vod, int64_t finished) {
  std::vector<Stretch> all = vod_stretches(lib, vod);
  std::vector<const Stretch*> order;
  const Stretch* last = nullptr;
  for (const Stretch& s : all) {
    if (s.status != StretchStatus::Done) continue;
    if (s.id == finished) last = &s;
    else order.push_back(&s);
  }
  std::sort(order.begin(), order.end(), [](const Stretch* a, const Stretch* b) { return a->id < b->id; });
  // A stretch with a low id can finish after higher ones, so id order alone would paint older
  // results over the one just finished.
  if (last) order.push_back(last);
  std::vector<Piece> pieces = paint_done(order);
  lib.prepare("DELETE FROM stretches WHERE vod_id = ?1 AND status = 'done'").bind(1, vod).run();
  for (const Piece& p : pieces) {
    std::optional<double> end;
    // Infinity was only for the arithmetic; the row gets no end again.
    if (std::isfinite(p.end)) end = p.end;
    insert_done_stretch(lib, vod, p.start, end, p.model);
  }
}

}  // namespace

Stretch add_stretch(const Library& lib, int64_t vod, double start, std::optional<double> end) {
  // `IS` also matches null with null, so asking twice for a range without an end finds the first
  // request. A failed stretch isn't among these statuses, so asking for its range again makes a
  // new row.
  auto found = db::first_row(
      lib,
      "SELECT id FROM stretches WHERE vod_id = ?1 AND start = ?2 AND end IS ?3\n"
      "  AND status IN ('queued', 'downloading', 'ready', 'transcribing') ORDER BY id LIMIT 1",
      [](const db::Row& r) { return r.i64(0); }, vod, start, end);
  int64_t id;
  if (found) {
    id = *found;
  } else {
    lib.prepare("INSERT INTO stretches (vod_id, start, end, status) VALUES (?1, ?2, ?3, 'queued')")
        .bind_all(vod, start, end)
        .run();
    id = lib.last_insert_rowid();
  }
  auto s = load_stretch(lib, id);
  if (!s) throw Error(std::string(rows_texts::no_rows));
  return *s;
}

std::optional<Stretch> load_stretch(const Library& lib, int64_t id) {
  return db::first_row(
      lib, "SELECT " + std::string(columns) + " FROM stretches WHERE id = ?1",
      [&](const db::Row& r) { return read_stretch_row(r, lib); }, id);
}

std::optional<ClaimedStretch> next_stretch(const Library& lib, StretchStatus status, bool only_with_media) {
  // With the flag off, `?2` is 0 and the media test passes for every VOD. The lowest id is taken
  // as the oldest.
  auto id = db::first_row(
      lib,
      "SELECT s.id FROM stretches s JOIN vods v ON v.id = s.vod_id\n"
      "WHERE s.status = ?1 AND EXISTS (SELECT 1 FROM vod_order o WHERE o.vod_id = s.vod_id)\n"
      "  AND (?2 = 0 OR v.source_path IS NOT NULL OR v.received_ext IS NOT NULL)\n"
      "ORDER BY s.id LIMIT 1",
      [](const db::Row& r) { return r.i64(0); }, stretch_status_word(status), only_with_media);
  if (!id) return std::nullopt;
  auto stretch = load_stretch(lib, *id);
  if (!stretch) return std::nullopt;
  auto vod = get_vod(lib, stretch->vod_id);
  if (!vod) throw Error(std::string(rows_texts::no_rows));
  return ClaimedStretch{std::move(*vod), std::move(*stretch)};
}

int64_t count_stretches_in(const Library& lib, StretchStatus status) {
  // `count(*)` gives a row even when nothing matches, so there is always a value to take.
  return *db::first_row(
      lib, "SELECT count(*) FROM stretches WHERE status = ?1", [](const db::Row& r) { return r.i64(0); },
      stretch_status_word(status));
}

Stretch snap_stretch_to_segments(const Library& lib, int64_t id) {
  auto found = load_stretch(lib, id);
  if (!found) throw Error(std::string(texts::request_gone));
  Stretch s = std::move(*found);
  // `run_worker` resumes at `reached`, so a start moved back now would add a part that is never
  // transcribed.
  if (s.reached) return s;
  // `min` and `max` over no rows give one row holding null, hence an optional inside an optional,
  // flattened here.
  auto edge = [&](const char* sql, double at) {
    return db::first_row(
               lib, sql, [](const db::Row& r) { return r.opt_f64(0); }, s.vod_id, at)
        .value_or(std::nullopt);
  };
  // Stores replace segments by their start. A segment from 95 to 105 would survive a stretch
  // starting at 100 and overlap the new text, so the start moves to 95. One that merely touches
  // the edge moves nothing.
  if (auto start = edge("SELECT min(start) FROM segments WHERE vod_id = ?1 AND start < ?2 AND end > ?2", s.start))
    s.start = std::min(*start, s.start);
  if (s.end) {
    // A segment from 198 to 203 would be deleted by a stretch ending at 200 and its last part
    // lost, so the end moves to 203.
    if (auto end = edge("SELECT max(end) FROM segments WHERE vod_id = ?1 AND start < ?2 AND end > ?2", *s.end))
      s.end = *end;
  }
  lib.prepare("UPDATE stretches SET start = ?2, end = ?3 WHERE id = ?1").bind_all(id, s.start, s.end).run();
  return s;
}

int64_t store_stretch_segments(Library& lib, int64_t vod, int64_t stretch, SegmentRange range,
                               const std::vector<Segment>& segments, double reached) {
  Transaction tx(lib);
  // The range leaves out `to`, so a segment starting exactly there waits for the next store. A
  // null `to` deletes everything from `from` on.
  lib.prepare("DELETE FROM segments WHERE vod_id = ?1 AND start >= ?2 AND (?3 IS NULL OR start < ?3)")
      .bind_all(vod, range.from, range.to)
      .run();
  // Read before the inserts, which would replace the count.
  int64_t deleted = lib.changes();
  if (!segments.empty()) {
    auto insert = lib.prepare(
        "INSERT INTO segments (vod_id, start, end, text, words, speaker) VALUES (?1, ?2, ?3, ?4, ?5, NULL)");
    for (const Segment& seg : segments) {
      insert.reset();
      insert.bind_all(vod, seg.start, seg.end, seg.text, write_words_json(seg.words));
      insert.run();
    }
  }
  // In the same transaction as the text, so a resume never starts beyond what was stored.
  lib.prepare("UPDATE stretches SET reached = ?2 WHERE id = ?1").bind_all(stretch, reached).run();
  tx.commit();
  return deleted;
}

// The error is written each time, so passing none clears an earlier one.
void set_stretch_status(const Library& lib, int64_t id, StretchStatus status, double progress,
                        const std::optional<std::string>& error) {
  lib.prepare("UPDATE stretches SET status = ?2, progress = ?3, error = ?4 WHERE id = ?1")
      .bind_all(id, stretch_status_word(status), progress, error)
      .run();
}

void set_stretch_model(const Library& lib, int64_t id, const std::optional<std::string>& model) {
  lib.prepare("UPDATE stretches SET model = ?2 WHERE id = ?1").bind_all(id, model).run();
}

// The next run then begins at the stretch's start, and `snap_stretch_to_segments` may widen it
// again.
void clear_stretch_reached(const Library& lib, int64_t id) {
  lib.prepare("UPDATE stretches SET reached = NULL WHERE id = ?1").bind(1, id).run();
}

void set_stretch_audio(const Library& lib, int64_t id, const std::optional<std::filesystem::path>& audio) {
  auto vod = db::first_row(
      lib, "SELECT vod_id FROM stretches WHERE id = ?1", [](const db::Row& r) { return r.i64(0); }, id);
  // The VOD's id is part of the expected path, so an unknown stretch is an error here, even when
  // clearing.
  if (!vod) throw Error(std::string(rows_texts::no_rows));
  std::optional<std::string> ext, text;
  if (audio) {
    text = path_text(*audio);
    ext = last_extension(*audio);
    if (!ext) throw Error(*text + " has no extension");
    std::filesystem::path expected = stretch_audio_path(lib.folders().storage, *vod, id);
    // Appended rather than set with `replace_extension`, which would take the ".s12" of "7.s12"
    // for an extension and cut it off.
    expected += "." + *ext;
    if (*audio != expected) throw Error(*text + " isn't where the library keeps it (" + path_text(expected) + ")");
  }
  lib.prepare("UPDATE stretches SET audio_ext = ?2, audio = ?3 WHERE id = ?1").bind_all(id, ext, text).run();
}

void finish_stretch(Library& lib, int64_t id) {
  Transaction tx(lib);
  auto s = load_stretch(lib, id);
  if (!s) return tx.commit();
  // Has to come before the merge, which reads done rows only and would otherwise miss this one.
  lib.prepare(
         "UPDATE stretches SET status = 'done', progress = 1, error = NULL, audio_ext = NULL, audio = NULL\n"
         "WHERE id = ?1")
      .bind(1, id)
      .run();
  merge_done_stretches(lib, s->vod_id, id);
  tx.commit();
}

void cut_stretch(Library& lib, int64_t id) {
  auto s = load_stretch(lib, id);
  if (!s) return;
  // A stretch from 100 to 200 stopped at 130 becomes a done one from 100 to 130. With nothing
  // reached past the start the row is deleted.
  if (s->reached && *s->reached > s->start) {
    // Spans the new end and the finish, so a failure in between doesn't leave an open stretch with
    // a shortened range.
    Transaction tx(lib);
    lib.prepare("UPDATE stretches SET end = ?2 WHERE id = ?1").bind_all(id, *s->reached).run();
    finish_stretch(lib, id);
    tx.commit();
    return;
  }
  lib.prepare("DELETE FROM stretches WHERE id = ?1").bind(1, id).run();
}

std::vector<Stretch> open_stretches(const Library& lib, int64_t vod) {
  return stretches_where(lib, "WHERE vod_id = ?1 AND status != 'done' ORDER BY id", vod);
}

std::vector<Stretch> vod_stretches(const Library& lib, int64_t vod) {
  return stretches_where(lib, "WHERE vod_id = ?1 ORDER BY start, id", vod);
}

// Only the status changes; `reached` stays, so an interrupted transcription resumes where its
// stored text ends.
void reset_interrupted_stretches(const Library& lib) {
  lib.exec(
      "UPDATE stretches SET status = 'queued' WHERE status = 'downloading';\n"
      "UPDATE stretches SET status = 'ready' WHERE status = 'transcribing';");
}

void delete_failed_stretches(const Library& lib, int64_t vod) {
  auto remove = lib.prepare("DELETE FROM stretches WHERE id = ?1");
  // The rows were read into a list beforehand, so the deletes don't disturb a running query.
  for (const Stretch& s : open_stretches(lib, vod))
    if (s.status == StretchStatus::Error) remove.reset(), remove.bind_all(s.id).run();
}

void forget_all_audio(Library& lib) {
  in_transaction(lib, [](Library& l) {
    // `ready` stands for audio being there, so those rows must queue for it again. Their progress
    // returns to 0, but `reached` and the stored segments stay.
    l.exec(
        "UPDATE vods SET audio_ext = NULL, audio_path = NULL;"
        "UPDATE stretches SET audio_ext = NULL, audio = NULL;"
        "UPDATE stretches SET status = 'queued', progress = 0 WHERE status = 'ready';");
  });
}

}  // namespace larkspool
