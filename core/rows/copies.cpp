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
int64_t now_seconds(const Clock& clock) { return std::max<int64_t>(unix_seconds(clock), 0); }

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
}  // namespace

std::pair<Vod, bool> find_or_add_vod(Library& lib, const VodDescription& d, const Clock& clock) {
  return in_transaction(lib, [&](Library& l) -> std::pair<Vod, bool> {
    auto find = l.prepare("SELECT id, gone FROM vods WHERE platform = ?1 AND platform_id = ?2");
    find.bind(1, d.platform).bind(2, d.platform_id);
    if (find.step()) {
      db::Row r(find);
      int64_t id = r.i64(0);
      if (r.i64(1) == 0) {
        if (auto v = get_vod(l, id)) return {std::move(*v), false};
      }
      l.prepare("DELETE FROM vods WHERE id = ?1").bind(1, id).run();
    }
    l.prepare(
         "INSERT INTO vods (id, platform, platform_id, url, title, channel, channel_login, channel_url, duration,\n"
         "                  thumbnail, published, started_at, status, progress, added_at)\n"
         "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM vods)) FROM vod_ids),\n"
         "       ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'queued', 0, ?12")
        .bind_all(d.platform, d.platform_id, d.url, d.title, d.channel, d.channel_login, d.channel_url,
                  d.duration, d.thumbnail, d.published, d.started_at, now_seconds(clock))
        .run();
    int64_t id = l.last_insert_rowid();
    auto v = get_vod(l, id);
    if (!v) throw std::logic_error("just added");
    return {std::move(*v), true};
  });
}

int64_t copy_vod_stretch(const Library& lib, int64_t source, double s, double e, const Clock& clock) {
  int64_t now = now_seconds(clock);
  lib.prepare(
         "INSERT INTO vods (id, platform, platform_id, url, title, channel, channel_login, channel_url, duration, thumbnail, published,\n"
         "                                   status, progress, added_at, model, chat)\n"
         "                 SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM vods)) FROM vod_ids),\n"
         "                        'realized', ?1 || ':' || ?2 || '-' || ?3 || ':' || ?5, url, title, channel, channel_login, channel_url, ?4, thumbnail,\n"
         "                        published, 'done', 1.0, ?5, model, chat\n"
         "                 FROM vods WHERE id = ?1")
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
  auto segs = db::all_rows(
      lib,
      "SELECT start, end, text, words, speaker FROM segments\n"
      "                     WHERE vod_id = ?1 AND end > ?2 AND start < ?3 ORDER BY start",
      [](const db::Row& r) { return Source{r.f64(0), r.f64(1), r.text(2), r.text(3), r.opt_text(4)}; }, source, s, e);
  const double len = e - s;
  for (const Source& seg : segs) {
    std::vector<Word> kept;
    try {
      for (const Word& w : read_words_json(seg.words))
        if (w.end > s && w.start < e)
          kept.push_back({w.text, std::fmax(w.start - s, 0.0), std::fmin(w.end - s, len)});
    } catch (const JsonError&) {
      kept.clear();  // unreadable words: the segment keeps its own text
    }
    std::string text;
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
      "SELECT id, vod_id, start, end, status, progress, reached, error, model, audio_ext FROM stretches WHERE vod_id = ?1 ORDER BY start, id",
      [&](const db::Row& r) { return read_stretch_row(r, lib); }, source);
  for (const Stretch& st : stretches) {
    if (st.status != StretchStatus::Done) continue;
    double cs = std::fmax(st.start, s);
    double ce = std::fmin(st.end.value_or(std::numeric_limits<double>::infinity()), e);
    if (ce > cs) insert_done_stretch(lib, id, cs - s, ce - s, st.model);
  }

  lib.prepare(
         "INSERT INTO chat (vod_id, time, author, color, text, parts, kind, amount, event_time)\n"
         "                     SELECT ?1, time - ?2, author, color, text, parts, kind, amount, event_time - ?2 FROM chat\n"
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
  if (ext) link = path_text(received_file_path(lib.folders().second, vod.id, ascii_lower(utf8_lossy(*ext))));
  else link = file;
  lib.prepare("UPDATE vods SET platform_id = ?2, url = ?3, source_path = ?4, received_ext = NULL WHERE id = ?1")
      .bind(1, vod.id)
      .bind(2, "received:" + std::to_string(vod.id))
      .bind(3, link)
      .bind(4, file)
      .run();
  auto v = get_vod(lib, vod.id);
  if (!v) throw std::logic_error("just added");
  return std::move(*v);
}

}  // namespace larkspool
