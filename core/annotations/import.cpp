/*
 * Puts an annotations file into the library, keyed throughout by the id of the VOD row that is
 * settled first. Once the VOD is known to have no open stretches, its transcript, stretches, marks
 * and annotations record are replaced in turn, then its chat when one is given. A long chat takes
 * a side path: begin_chat_staging hands out a key, stage_imported_chat appends rows under it, and
 * the import copies those rows across and drops them. The staging table is a temp table, so all
 * three steps have to use the same connection. No transaction is opened in these functions, and an
 * error thrown halfway relies on the caller's rollback.
 */
#include "core/annotations/import.h"

#include <atomic>
#include <cmath>

#include "core/annotations/import_texts.h"
#include "core/annotations/imported_marks.h"
#include "core/annotations/stored.h"
#include "core/annotations/watch_link.h"
#include "core/clips/read.h"
#include "core/db/row.h"
#include "core/pipeline/stretches.h"
#include "core/rows/copies.h"
#include "core/rows/segments.h"
#include "core/rows/vod_rows.h"
#include "core/rows/words.h"
#include "core/text.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

using namespace annotations_texts;

// Only tests for blankness: text that passes comes back as it was, spaces around it included.
std::optional<std::string> unless_blank(const std::optional<std::string>& s) {
  if (!s || is_blank(*s)) return std::nullopt;
  return s;
}

// The VOD a file may add: only one its site could have, with a link to watch it there.
VodDescription new_vod_of(const Source& source) {
  std::optional<std::string> channel;
  if (source.channel) channel = std::string(trim_space(*source.channel));
  std::optional<std::string> url = vod_watch_url(source.platform, source.id, channel);
  // Having no link is explained by platform: for Kick the channel is what is missing, a local VOD
  // has no site to link to, and the rest are sites an import can't add from.
  if (!url) {
    if (source.platform == "kick") throw Error(std::string(kick_without_channel));
    if (source.platform == "local") throw Error(std::string(local_vod));
    throw Error(fill_text(other_site, {source.platform}));
  }
  // A link alone isn't enough. The id and channel must also fit the site's shape before a row is
  // described.
  if (!has_site_vod_shape(source.platform, source.id, channel)) {
    std::string_view site = site_display_name(source.platform);
    throw Error(fill_text(wrong_shape, {site, site}));
  }
  VodDescription d;
  d.platform = source.platform;
  d.platform_id = source.id;
  d.url = *url;
  d.title = unless_blank(source.title).value_or("Untitled");
  d.channel = unless_blank(source.channel);
  d.duration = source.duration;
  if (source.recorded_at) d.published = published_of(*source.recorded_at);
  return d;
}

// A VOD the library already knows never goes through new_vod_of, so the link and shape checks bind
// only VODs the import would add. A file for a known "local" VOD therefore gets past this point,
// while one for an unknown local VOD is refused.
std::pair<Vod, bool> settle_vod(Library& lib, const Source& source, const Clock& clock) {
  std::optional<int64_t> found = vod_id_on_site(lib, source.platform, source.id);
  if (!found) return find_or_add_vod(lib, new_vod_of(source), clock);
  std::optional<Vod> vod = get_vod(lib, *found);
  if (!vod) throw Error(std::string(just_found));
  // A removed VOD is listed again; one that waited to be erased comes back as a new row,
  // and the import goes on with that row.
  auto [settled, inserted] = find_or_add_vod(lib, static_cast<const VodDescription&>(*vod), clock);
  (void)inserted;
  // False even if the call above inserted a row: the library knew this VOD before the import.
  return {std::move(settled), false};
}

// The old lines go unconditionally, so a file without a usable line leaves the VOD with an empty
// transcript.
void replace_transcript(const Library& lib, int64_t vod, const std::vector<AnnotatedSegment>& segments) {
  lib.prepare("DELETE FROM segments WHERE vod_id = ?1").bind(1, vod).run();
  auto st =
      lib.prepare("INSERT INTO segments (vod_id, start, end, text, words, speaker) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const AnnotatedSegment& s : segments) {
    // An unusable line is skipped rather than failing the import. NaN and infinity are caught by
    // isfinite.
    if (!std::isfinite(s.start) || s.start < 0 || !std::isfinite(s.end) || is_blank(s.text)) continue;
    std::optional<std::string> speaker;
    if (s.speaker && !is_blank(*s.speaker)) speaker = std::string(trim_space(*s.speaker));
    // SQLite refuses new bindings on a statement that has run and not been reset, and this one
    // serves every line.
    st.reset();
    // Adding 0.0 turns -0 into 0. An end before the start is lifted to it: a line from 12 to 10 is
    // stored as 12 to 12.
    st.bind_all(vod, s.start + 0.0, std::fmax(s.end, s.start), s.text, write_words_json(s.words), speaker).run();
  }
}

}  // namespace

std::optional<int64_t> vod_id_on_site(const Library& lib, std::string_view platform, std::string_view platform_id) {
  // No filter on whether the VOD is listed: that is how settle_vod finds a removed one and can
  // list it again.
  return db::first_row(
      lib, "SELECT id FROM vods WHERE platform = ?1 AND platform_id = ?2", [](const db::Row& r) { return r.i64(0); },
      platform, platform_id);
}

ImportedRows import_annotations_into_library(Library& lib, const AnnotationsFile& file,
                                             const std::optional<ImportChat>& chat, const Clock& clock) {
  const Source& source = file.source;
  auto [vod, created] = settle_vod(lib, source, clock);
  const int64_t id = vod.id;

  // Comes before the transcript is touched, so lines from a running transcription and imported
  // ones don't mix. settle_vod may already have written by now, which the caller's rollback
  // undoes.
  if (!open_stretches(lib, id).empty()) throw Error(std::string(being_transcribed));
  // Fills a gap only: a stored length of 3600 stays even if the file says 3590. The start time
  // below follows the same rule, and one that doesn't parse is passed over silently.
  lib.prepare("UPDATE vods SET duration = ?2 WHERE id = ?1 AND duration IS NULL").bind_all(id, source.duration).run();
  if (source.recorded_at)
    if (std::optional<double> at = parse_rfc3339(*source.recorded_at))
      lib.prepare("UPDATE vods SET started_at = ?2 WHERE id = ?1 AND started_at IS NULL")
          .bind_all(id, format_utc_time(*at))
          .run();

  replace_transcript(lib, id, file.transcript.segments);
  // The earlier stretches describe the transcript just deleted, so they go with it, and a single
  // done stretch marked "imported" takes their place.
  lib.prepare("DELETE FROM stretches WHERE vod_id = ?1").bind(1, id).run();
  insert_done_stretch(lib, id, 0, std::nullopt, std::string("imported"));

  // Marks belong to a clip, not directly to a VOD, hence the lookup of the VOD's whole clip.
  std::optional<int64_t> clip = whole_clip_of(lib, id);
  if (!clip) throw Error(std::string(vod_gone));
  add_imported_marks(lib, *clip, std::nullopt, file.chapters, file.highlights, id, clock);

  std::optional<std::string> produced;
  if (file.produced) produced = write_produced_json(*file.produced);
  // A clock set before 1970 would give a negative time, so it is stored as 0.
  store_vod_annotations(lib, id, write_cast_json(file.cast), write_activity_json(file.activity), produced,
                        std::max<int64_t>(unix_seconds(clock), 0), write_povs_json(file.povs),
                        write_contexts_json(file.contexts));

  if (chat) {
    clear_vod_chat(lib, id);
    insert_chat_messages(lib, id, chat->messages);
    if (chat->staged) {
      // Ordering by id replays the lines as they were staged, and the filter leaves alone what
      // other stagings on this connection hold.
      lib.prepare(
             "INSERT INTO chat (vod_id, time, author, color, text, parts, kind, amount, event_time) "
             "SELECT ?1, time, author, color, text, parts, kind, amount, event_time FROM temp.imported_chat "
             "WHERE staging = ?2 ORDER BY id")
          .bind_all(id, *chat->staged)
          .run();
      // SQLite's temp tables take part in transactions, so if the import rolls back, the staged
      // lines return too.
      drop_staged_chat(lib, *chat->staged);
    }
    mark_vod_chat_done(lib, id);
  }
  return {id, created};
}

int64_t begin_chat_staging(const Library& lib) {
  // Shared by the whole process and atomic, so keys run 1, 2, 3 and no two stagings get the same
  // one, even from different threads.
  static std::atomic<int64_t> last{0};
  // Can run again for each staging, since both statements skip what exists. The index matches the
  // import's filter and order.
  lib.exec(
      "CREATE TEMP TABLE IF NOT EXISTS imported_chat (id INTEGER PRIMARY KEY, staging INTEGER NOT NULL, "
      "time REAL NOT NULL, author TEXT NOT NULL, color TEXT, text TEXT NOT NULL, parts TEXT NOT NULL, "
      "kind TEXT NOT NULL, amount REAL, event_time REAL);"
      "CREATE INDEX IF NOT EXISTS temp.imported_chat_by_staging ON imported_chat (staging, id);");
  return ++last;
}

// The table must exist on this connection, so begin_chat_staging has to come first. The id is not
// bound: SQLite numbers each row above the largest present, which keeps later batches behind
// earlier ones.
void stage_imported_chat(const Library& lib, int64_t key, std::span<const ChatMessage> messages) {
  if (messages.empty()) return;
  auto st = lib.prepare(
      "INSERT INTO temp.imported_chat (staging, time, author, color, text, parts, kind, amount, event_time) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (const ChatMessage& m : messages) {
    st.reset();
    // The plain text is worked out from the parts here, so the import can copy both columns
    // without parsing.
    st.bind_all(key, m.time, m.author, m.color, chat_plain_text(m.parts), write_chat_parts(m.parts),
                chat_kind_name(m.kind), m.amount, m.event_time)
        .run();
  }
}

void drop_staged_chat(const Library& lib, int64_t key) {
  lib.prepare("DELETE FROM temp.imported_chat WHERE staging = ?1").bind(1, key).run();
}

// The version goes into both columns, so the published and the imported one agree afterwards;
// without a version both become null.
void record_fetched_annotations(const Library& lib, int64_t vod, const std::optional<std::string>& version) {
  lib.prepare("UPDATE vods SET annotations = ?2, annotations_version = ?3, annotations_imported = ?3 WHERE id = ?1")
      .bind_all(vod, annotations_state_word(AnnotationsState::Available), version)
      .run();
}

}  // namespace larkspool
