/*
 * Adds, copies and repoints whole VODs together with the rows that belong to them. find_or_add_vod
 * chooses between an existing row, one to list again and a new one, and relink_vod_source builds
 * on it before pointing the row at a file. copy_vod_stretch makes a new row first, then fills in
 * segments, finished stretches and chat under its id, all moved back by the start of the range. A
 * VOD counts as listed while a clip names it in whole_of, which give_whole_clip sets.
 */
#include "core/rows/copies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/db/row.h"
#include "core/paths/components.h"
#include "core/paths/paths.h"
#include "core/rows/messages.h"
#include "core/rows/segments.h"
#include "core/text.h"

namespace larkspool {

namespace {
// A clock set before 1970 gives 0 instead of a negative time.
int64_t now_seconds(const Clock& clock) { return std::max<int64_t>(unix_seconds(clock), 0); }

std::string ascii_lower(std::string s) {
  // Changes A to Z only, whatever the locale, so the bytes of other UTF-8 letters stay intact.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
}  // namespace

namespace {
// The VOD's whole clip, titled like it, first in the library, holding one piece of all of it.
void give_whole_clip(Library& l, int64_t vod, const std::string& title, const Clock& clock) {
  // The id is the larger of the stored next number and the highest id plus one: next 12 with
  // highest 9 gives 12, next 5 with highest 9 gives 10. The position is one below the lowest in
  // use, so the clip sorts first without moving the others; in an empty library it is -1.
  l.prepare(
       "INSERT INTO clips (id, title, created_at, position)\n"
       "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids),\n"
       "       ?1, ?2, (SELECT coalesce(min(position), 0) - 1 FROM clips)")
      .bind_all(title, now_seconds(clock))
      .run();
  // Has to be read before the inserts below, which may change the last id.
  int64_t clip = l.last_insert_rowid();
  l.prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind(1, clip).run();
  l.prepare("UPDATE clips SET whole_of = ?2 WHERE id = ?1").bind_all(clip, vod).run();
  // The null end leaves the piece open, so it needs no duration here.
  l.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, NULL)")
      .bind_all(clip, vod)
      .run();
}

Vod read_again(const Library& l, int64_t id) {
  auto v = get_vod(l, id);
  // Callers have just found or written the row, so its absence is an error in the program and not
  // something to tell the user.
  if (!v) throw std::logic_error("just written");
  return std::move(*v);
}
}  // namespace

// A listed VOD is answered as it is. One that is not listed is listed again, unless it is
// gone and nothing uses it: then its row makes way for a new one.
std::pair<Vod, bool> find_or_add_vod(Library& lib, const VodDescription& d, const Clock& clock) {
  // The lookup, the delete and the inserts share one transaction, so a failure on the way leaves
  // neither a VOD without its whole clip nor an old row deleted for nothing.
  return in_transaction(lib, [&](Library& l) -> std::pair<Vod, bool> {
    struct Found {
      int64_t id;
      bool gone, listed;
      int64_t pieces;
      std::string title;
    };
    auto found = db::first_row(
        l,
        "SELECT id, gone, EXISTS (SELECT 1 FROM clips WHERE whole_of = vods.id), pieces, title FROM vods\n"
        "WHERE platform = ?1 AND platform_id = ?2",
        [](const db::Row& r) {
          return Found{r.i64(0), r.i64(1) != 0, r.i64(2) != 0, r.i64(3), r.text(4)};
        },
        d.platform, d.platform_id);
    if (found) {
      // The stored row wins over the description: nothing from d is written to it.
      if (found->listed) return {read_again(l, found->id), false};
      if (!found->gone || found->pieces > 0) {
        // The clip takes the title stored in the row, which may differ from d.title.
        give_whole_clip(l, found->id, found->title, clock);
        return {read_again(l, found->id), false};
      }
      // The old row has to go first, because the insert below uses the same platform and platform
      // id, and that pair is unique.
      l.prepare("DELETE FROM vods WHERE id = ?1").bind(1, found->id).run();
    }
    l.prepare(
         "INSERT INTO vods (id, platform, platform_id, url, title, channel, channel_login, channel_url, duration,\n"
         "                  thumbnail, published, started_at, status, progress, added_at)\n"
         "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM vods)) FROM vod_ids),\n"
         "       ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'queued', 0, ?12")
        .bind_all(d.platform, d.platform_id, d.url, d.title, d.channel, d.channel_login, d.channel_url, d.duration,
                  d.thumbnail, d.published, d.started_at, now_seconds(clock))
        .run();
    // Kept now, since give_whole_clip inserts rows of its own and changes the last id.
    int64_t id = l.last_insert_rowid();
    give_whole_clip(l, id, d.title, clock);
    return {read_again(l, id), true};
  });
}

int64_t copy_vod_stretch(const Library& lib, int64_t source, double s, double e, const Clock& clock) {
  int64_t now = now_seconds(clock);
  // Source 7 from 10 to 25.5 copied at time 1700000000 gets the platform id
  // "7:10.0-25.5:1700000000". If that is taken and the new id is 12, it becomes
  // "7:10.0-25.5:1700000000#12".
  lib.prepare(
         // Two copies of one range within a second share the name: the later one is told
         // apart by its id, since (platform, platform_id) is unique.
         "WITH k(base, new_id) AS (SELECT ?1 || ':' || ?2 || '-' || ?3 || ':' || ?5,\n"
         "                                (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM vods)) FROM "
         "vod_ids))\n"
         "INSERT INTO vods (id, platform, platform_id, url, title, channel, channel_login, channel_url, duration, "
         "thumbnail, published,\n"
         "                                   status, progress, added_at, model, chat)\n"
         "                 SELECT k.new_id, 'realized',\n"
         "                        CASE WHEN EXISTS (SELECT 1 FROM vods AS o WHERE o.platform = 'realized' AND "
         "o.platform_id = k.base)\n"
         "                             THEN k.base || '#' || k.new_id ELSE k.base END,\n"
         "                        url, title, channel, channel_login, channel_url, ?4, thumbnail,\n"
         "                        published, 'done', 1.0, ?5, model, chat\n"
         "                 FROM vods, k WHERE vods.id = ?1")
      .bind(1, source)
      .bind(2, s)
      .bind(3, e)
      .bind(4, e - s)
      .bind(5, now)
      .run();
  // Without its source row the insert made nothing, and the last id is an earlier insert's.
  if (lib.changes() != 1) throw Error(std::string(rows_texts::vod_gone));
  int64_t id = lib.last_insert_rowid();

  struct Source {
    double start, end;
    std::string text, words;
    std::optional<std::string> speaker;
  };
  // Takes segments that overlap the range, also those that only reach into it; one that ends
  // exactly at s or starts exactly at e is left out. The rows are all read before the loop inserts
  // into the same table.
  auto segs = db::all_rows(
      lib,
      "SELECT start, end, text, words, speaker FROM segments\n"
      "                     WHERE vod_id = ?1 AND end > ?2 AND start < ?3 ORDER BY start",
      [](const db::Row& r) {
        return Source{r.f64(0), r.f64(1), r.text(2), r.text(3), r.opt_text(4)};
      },
      source, s, e);
  const double len = e - s;
  for (const Source& seg : segs) {
    // Words are chosen and cut like segments. For the range 100 to 130, a word from 99.5 to 100.4
    // becomes 0 to 0.4, and one that ends at 100 is dropped.
    std::vector<Word> kept;
    try {
      for (const Word& w : read_words_json(seg.words))
        if (w.end > s && w.start < e) kept.push_back({w.text, std::fmax(w.start - s, 0.0), std::fmin(w.end - s, len)});
    } catch (const JsonError&) {
      kept.clear();  // unreadable words: the segment keeps its own text
    }
    std::string text;
    // The text is joined again from the kept words, so a segment cut by the range loses what was
    // said outside it. With no words kept, there is nothing to cut by and the whole text stays.
    if (!kept.empty()) {
      for (size_t i = 0; i < kept.size(); ++i) {
        if (i) text += ' ';
        text += kept[i].text;
      }
      text = std::string(trim_ascii_space(text));
    } else {
      text = seg.text;
    }
    lib.prepare("INSERT INTO segments (vod_id, start, end, text, words, speaker) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id)
        .bind(2, std::fmax(seg.start - s, 0.0))
        .bind(3, std::fmin(seg.end - s, len))
        .bind(4, text)
        .bind(5, write_words_json(kept))
        .bind(6, seg.speaker)
        .run();
  }

  auto stretches = db::all_rows(
      lib,
      "SELECT id, vod_id, start, end, status, progress, reached, error, model, audio_ext FROM stretches WHERE vod_id = "
      "?1 ORDER BY start, id",
      [&](const db::Row& r) { return read_stretch_row(r, lib); }, source);
  for (const Stretch& st : stretches) {
    if (st.status != StretchStatus::Done) continue;
    // An open end counts as infinity and is cut to e: a stretch from 50 with no end, copied for
    // 100 to 130, is stored as 0 to 30. A stretch that only touches the range has no length left
    // and is skipped.
    double cs = std::fmax(st.start, s);
    double ce = std::fmin(st.end.value_or(std::numeric_limits<double>::infinity()), e);
    if (ce > cs) insert_done_stretch(lib, id, cs - s, ce - s, st.model);
  }

  // Unlike segments, a line belongs to the range by its time alone. The order by time and id keeps
  // lines of the same moment in their old order among the new rows, and a null event_time stays
  // null.
  lib.prepare(
         "INSERT INTO chat (vod_id, time, author, color, text, parts, kind, amount, event_time)\n"
         "                     SELECT ?1, time - ?2, author, color, text, parts, kind, amount, event_time - ?2 FROM "
         "chat\n"
         "                     WHERE vod_id = ?3 AND time >= ?2 AND time < ?4 ORDER BY time, id")
      .bind(1, id)
      .bind(2, s)
      .bind(3, source)
      .bind(4, e)
      .run();
  return id;
}

Vod relink_vod_source(Library& lib, const VodDescription& d, const std::string& file, const Clock& clock) {
  Vod vod = find_or_add_vod(lib, d, clock).first;
  auto ext = name_extension(file_name_of(file));
  std::string link;
  // For VOD 12 and a file ending in ".MP4" the link is the storage path made from id 12 and "mp4".
  // A file without an extension is linked by its own path.
  if (ext) link = path_text(received_file_path(lib.folders().storage, vod.id, ascii_lower(utf8_lossy(*ext))));
  else link = file;
  // The new platform id comes from the row's id, so it is distinct for each VOD. A later
  // find_or_add_vod with the former platform id no longer finds this row.
  lib.prepare("UPDATE vods SET platform_id = ?2, url = ?3, source_path = ?4, received_ext = NULL WHERE id = ?1")
      .bind(1, vod.id)
      .bind(2, "received:" + std::to_string(vod.id))
      .bind(3, link)
      .bind(4, file)
      .run();
  // The Vod in hand was read before the update and still has the old link and platform id.
  return read_again(lib, vod.id);
}

std::optional<SiteVodUse> site_vod_use(const Library& lib, std::string_view platform, std::string_view platform_id) {
  // Uses the same test for being listed as find_or_add_vod, so both agree on it. The pair is
  // unique, so at most one row matches.
  return db::first_row(
      lib,
      "SELECT id, EXISTS (SELECT 1 FROM clips WHERE whole_of = vods.id), pieces FROM vods\n"
      "WHERE platform = ?1 AND platform_id = ?2",
      [](const db::Row& r) {
        return SiteVodUse{r.i64(0), r.i64(1) != 0, r.i64(2)};
      },
      platform, platform_id);
}

void set_aside_platform_id(const Library& lib, int64_t id) {
  // The row's own id keeps the results apart: two rows set aside from "abc" in turn become, say,
  // "abc#12" and "abc#15".
  lib.prepare("UPDATE vods SET platform_id = platform_id || '#' || id WHERE id = ?1").bind(1, id).run();
}

}  // namespace larkspool
