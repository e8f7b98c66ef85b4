/*
 * Holds the SQL of the numbered schema steps and turns a run of them into one script with the
 * flicks rate filled in. Callers ask for the steps above the format a file is at, execute them in
 * one transaction and record the new format in user_version before the commit. Step 22 changes
 * times from REAL seconds to INTEGER flicks, but its SQL copies the struck lists as they are, so
 * files from below 22 need a second pass that rewrites that JSON, in the same transaction. The
 * upgrade hook is the only mutable state here and is shared by the whole process.
 */
#include "core/db/migrations.h"

#include <array>
#include <atomic>
#include <charconv>
#include <vector>

#include "core/db/row.h"
#include "core/flicks.h"
#include "core/json.h"

namespace larkspool::db {

namespace {

// The texts are fixed for good: a file records only how many of them ran.
constexpr std::array<std::string_view, migration_count> migrations = {
    // 1
    R"(CREATE TABLE vods (
  id INTEGER PRIMARY KEY,
  platform TEXT NOT NULL,
  platform_id TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  channel TEXT,
  duration REAL,
  thumbnail TEXT,
  published TEXT,
  status TEXT NOT NULL,
  progress REAL NOT NULL DEFAULT 0,
  error TEXT,
  added_at INTEGER NOT NULL,
  UNIQUE (platform, platform_id)
);
CREATE TABLE segments (
  id INTEGER PRIMARY KEY,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  start REAL NOT NULL,
  end REAL NOT NULL,
  text TEXT NOT NULL,
  words TEXT NOT NULL
);
CREATE INDEX segments_by_vod ON segments (vod_id, start);
CREATE VIRTUAL TABLE segments_fts USING fts5 (text, content = 'segments', content_rowid = 'id', tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER segments_ai AFTER INSERT ON segments BEGIN INSERT INTO segments_fts (rowid, text) VALUES (new.id, new.text); END;
CREATE TRIGGER segments_ad AFTER DELETE ON segments BEGIN INSERT INTO segments_fts (segments_fts, rowid, text) VALUES ('delete', old.id, old.text); END;)",
    // 2
    R"(ALTER TABLE vods ADD COLUMN note TEXT;)",
    // 3
    R"(ALTER TABLE vods ADD COLUMN audio_path TEXT;)",
    // 4
    R"(ALTER TABLE vods ADD COLUMN model TEXT;)",
    // 5
    R"(ALTER TABLE vods ADD COLUMN position INTEGER NOT NULL DEFAULT 0;
UPDATE vods SET position = (SELECT count(*) FROM vods AS v WHERE v.added_at > vods.added_at OR (v.added_at = vods.added_at AND v.id > vods.id));)",
    // 6
    R"(INSERT INTO segments_fts (segments_fts, rank) VALUES ('secure-delete', 1);)",
    // 7
    R"(ALTER TABLE vods ADD COLUMN thumb TEXT;)",
    // 8
    R"(ALTER TABLE vods ADD COLUMN source_path TEXT;)",
    // 9
    R"(ALTER TABLE vods ADD COLUMN chat TEXT;
ALTER TABLE vods ADD COLUMN chat_error TEXT;
CREATE TABLE chat (
  id INTEGER PRIMARY KEY,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  time REAL NOT NULL,
  author TEXT NOT NULL,
  color TEXT,
  text TEXT NOT NULL,
  parts TEXT NOT NULL
);
CREATE INDEX chat_by_vod ON chat (vod_id, time);
CREATE VIRTUAL TABLE chat_fts USING fts5 (text, content = 'chat', content_rowid = 'id', tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER chat_ai AFTER INSERT ON chat BEGIN INSERT INTO chat_fts (rowid, text) VALUES (new.id, new.text); END;
CREATE TRIGGER chat_ad AFTER DELETE ON chat BEGIN INSERT INTO chat_fts (chat_fts, rowid, text) VALUES ('delete', old.id, old.text); END;
INSERT INTO chat_fts (chat_fts, rank) VALUES ('secure-delete', 1);)",
    // 10
    R"(ALTER TABLE chat ADD COLUMN kind TEXT NOT NULL DEFAULT 'message';
ALTER TABLE chat ADD COLUMN amount REAL;
UPDATE vods SET chat = NULL WHERE chat = 'done';)",
    // 11
    R"(ALTER TABLE vods ADD COLUMN chat_resume REAL;
ALTER TABLE chat ADD COLUMN event_time REAL;)",
    // 12
    R"(UPDATE vods SET error = 'Stopped' WHERE status = 'error' AND error = 'Canceled';)",
    // 13
    R"(INSERT INTO segments_fts (segments_fts, rank) VALUES ('secure-delete', 0);
INSERT INTO chat_fts (chat_fts, rank) VALUES ('secure-delete', 0);)",
    // 14
    R"(CREATE TABLE vod_ids (next INTEGER NOT NULL);
INSERT INTO vod_ids (next) SELECT coalesce(max(id), 0) + 1 FROM vods;
CREATE TRIGGER vods_ids AFTER INSERT ON vods BEGIN UPDATE vod_ids SET next = max(next, NEW.id + 1); END;)",
    // 15
    R"(ALTER TABLE vods ADD COLUMN chat_slices TEXT;)",
    // 16
    R"(ALTER TABLE vods ADD COLUMN media_path TEXT;)",
    // 17
    R"(CREATE TABLE clips (
  id INTEGER PRIMARY KEY,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  start REAL NOT NULL,
  end REAL NOT NULL,
  title TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'waiting',
  file_path TEXT,
  error TEXT,
  shown INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX clips_by_vod ON clips (vod_id, position);)",
    // 18
    R"(CREATE TABLE marks (
  id INTEGER PRIMARY KEY,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  start REAL NOT NULL,
  end REAL,
  text TEXT,
  source TEXT NOT NULL DEFAULT 'user',
  created_at INTEGER NOT NULL
);
CREATE INDEX marks_by_vod ON marks (vod_id, start);)",
    // 19
    R"(CREATE TABLE edits (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'waiting',
  file_path TEXT,
  error TEXT,
  rendered_version INTEGER
);
CREATE TABLE edit_pieces (
  id INTEGER PRIMARY KEY,
  edit_id INTEGER NOT NULL REFERENCES edits (id) ON DELETE CASCADE,
  clip_id INTEGER NOT NULL REFERENCES clips (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  struck TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX edit_pieces_by_edit ON edit_pieces (edit_id, position);
CREATE INDEX edit_pieces_by_clip ON edit_pieces (clip_id);)",
    // 20
    R"(CREATE TABLE edit_pieces_new (
  id INTEGER PRIMARY KEY,
  edit_id INTEGER NOT NULL REFERENCES edits (id) ON DELETE CASCADE,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  start REAL NOT NULL,
  end REAL NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  struck TEXT NOT NULL DEFAULT '[]'
);
INSERT INTO edit_pieces_new (id, edit_id, vod_id, position, start, end, title, struck)
  SELECT p.id, p.edit_id, c.vod_id, p.position, max(p.start, c.start), min(p.end, c.end), c.title, p.struck
  FROM edit_pieces AS p JOIN clips AS c ON c.id = p.clip_id;
DROP TABLE edit_pieces;
ALTER TABLE edit_pieces_new RENAME TO edit_pieces;
CREATE INDEX edit_pieces_by_edit ON edit_pieces (edit_id, position);
ALTER TABLE clips ADD COLUMN handed_out INTEGER NOT NULL DEFAULT 0;)",
    // 21
    R"(ALTER TABLE edits ADD COLUMN handed_out INTEGER NOT NULL DEFAULT 0;)",
    // 22: old clips become bar clips, every VOD a whole clip, edits clips of their own, and
    // every piece an item; ids are offset by the old clip and VOD maxima so none collide.
    R"(ALTER TABLE clips RENAME TO clips_old;
CREATE TABLE clips (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  fps_num INTEGER,
  fps_den INTEGER,
  position INTEGER,
  bar_of INTEGER REFERENCES clips (id) ON DELETE CASCADE,
  bar_position INTEGER,
  whole_of INTEGER REFERENCES vods (id) ON DELETE CASCADE,
  shown INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'waiting',
  file_path TEXT,
  error TEXT,
  rendered_revision INTEGER,
  handed_out INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX clips_bar ON clips (bar_of, bar_position);
CREATE UNIQUE INDEX clips_whole ON clips (whole_of) WHERE whole_of IS NOT NULL;
INSERT INTO clips (id, title, created_at, bar_position, shown, status, file_path, error, handed_out)
  SELECT id, title, created_at, position, shown, status, file_path, error, handed_out FROM clips_old ORDER BY id;
INSERT INTO clips (id, title, created_at, position, whole_of)
  SELECT (SELECT coalesce(max(id), 0) FROM clips_old) + v.id, v.title, v.added_at, v.position, v.id FROM vods AS v ORDER BY v.id;
UPDATE clips SET bar_of = (SELECT w.id FROM clips_old AS o JOIN clips AS w ON w.whole_of = o.vod_id WHERE o.id = clips.id)
  WHERE id IN (SELECT id FROM clips_old);
INSERT INTO clips (id, title, created_at, position, revision, status, file_path, error, rendered_revision, handed_out)
  SELECT (SELECT coalesce(max(id), 0) FROM clips_old) + (SELECT coalesce(max(id), 0) FROM vods) + e.id,
    e.title, e.created_at, e.position, e.version, e.status, e.file_path, e.error, e.rendered_version, e.handed_out
  FROM edits AS e ORDER BY e.id;
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  clip_id INTEGER NOT NULL REFERENCES clips (id) ON DELETE CASCADE,
  parent INTEGER REFERENCES items (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL,
  vod_id INTEGER REFERENCES vods (id) ON DELETE CASCADE,
  start INTEGER,
  end INTEGER,
  struck TEXT NOT NULL DEFAULT '[]',
  title TEXT NOT NULL DEFAULT '',
  origin INTEGER,
  fps_num INTEGER,
  fps_den INTEGER
);
CREATE INDEX items_by_clip ON items (clip_id, parent, position);
CREATE INDEX items_by_vod ON items (vod_id);
INSERT INTO items (id, clip_id, position, kind, vod_id, start, end, struck, title)
  SELECT p.id, (SELECT coalesce(max(id), 0) FROM clips_old) + (SELECT coalesce(max(id), 0) FROM vods) + p.edit_id,
    p.position, 'piece', p.vod_id, CAST(round(p.start * FLICKS) AS INTEGER), CAST(round(p.end * FLICKS) AS INTEGER),
    p.struck, p.title
  FROM edit_pieces AS p ORDER BY p.id;
INSERT INTO items (clip_id, position, kind, vod_id, start, end, title)
  SELECT o.id, 0, 'piece', o.vod_id, CAST(round(o.start * FLICKS) AS INTEGER), CAST(round(o.end * FLICKS) AS INTEGER), o.title
  FROM clips_old AS o ORDER BY o.id;
INSERT INTO items (clip_id, position, kind, vod_id, start, end)
  SELECT c.id, 0, 'piece', c.whole_of, 0, NULL FROM clips AS c WHERE c.whole_of IS NOT NULL ORDER BY c.id;
ALTER TABLE marks RENAME TO marks_old;
CREATE TABLE marks (
  id INTEGER PRIMARY KEY,
  clip_id INTEGER NOT NULL REFERENCES clips (id) ON DELETE CASCADE,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  at INTEGER NOT NULL,
  text TEXT,
  source TEXT NOT NULL DEFAULT 'user',
  created_at INTEGER NOT NULL
);
CREATE INDEX marks_by_clip ON marks (clip_id, at);
INSERT INTO marks (id, clip_id, vod_id, kind, at, text, source, created_at)
  SELECT m.id, w.id, m.vod_id, m.kind, CAST(round(m.start * FLICKS) AS INTEGER), m.text, m.source, m.created_at
  FROM marks_old AS m JOIN clips AS w ON w.whole_of = m.vod_id ORDER BY m.id;
DROP TABLE marks_old;
DROP TABLE edit_pieces;
DROP TABLE edits;
DROP TABLE clips_old;
ALTER TABLE vods DROP COLUMN position;
ALTER TABLE vods ADD COLUMN fps_num INTEGER;
ALTER TABLE vods ADD COLUMN fps_den INTEGER;
CREATE VIEW vod_order AS SELECT whole_of AS vod_id, position FROM clips WHERE whole_of IS NOT NULL;)",
    // 23
    R"(CREATE TABLE renders (
  clip_id INTEGER PRIMARY KEY REFERENCES clips (id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'waiting',
  file_path TEXT,
  error TEXT,
  revision INTEGER,
  handed_out INTEGER NOT NULL DEFAULT 0
);
INSERT INTO renders (clip_id, status, file_path, error, revision, handed_out)
  SELECT id, status, file_path, error, rendered_revision, handed_out FROM clips ORDER BY id;
ALTER TABLE clips DROP COLUMN status;
ALTER TABLE clips DROP COLUMN file_path;
ALTER TABLE clips DROP COLUMN error;
ALTER TABLE clips DROP COLUMN rendered_revision;
ALTER TABLE clips DROP COLUMN handed_out;)",
    // 24
    R"(ALTER TABLE vods ADD COLUMN pieces INTEGER NOT NULL DEFAULT 0;
UPDATE vods SET pieces = (SELECT count(*) FROM items WHERE items.vod_id = vods.id);
CREATE TRIGGER items_counted AFTER INSERT ON items WHEN NEW.vod_id IS NOT NULL BEGIN UPDATE vods SET pieces = pieces + 1 WHERE id = NEW.vod_id; END;
CREATE TRIGGER items_uncounted AFTER DELETE ON items WHEN OLD.vod_id IS NOT NULL BEGIN UPDATE vods SET pieces = pieces - 1 WHERE id = OLD.vod_id; END;
CREATE TRIGGER items_recounted AFTER UPDATE OF vod_id ON items WHEN OLD.vod_id IS NOT NEW.vod_id BEGIN UPDATE vods SET pieces = pieces - 1 WHERE id = OLD.vod_id; UPDATE vods SET pieces = pieces + 1 WHERE id = NEW.vod_id; END;)",
    // 25
    R"(ALTER TABLE vods ADD COLUMN gone INTEGER NOT NULL DEFAULT 0;)",
    // 26
    R"(ALTER TABLE renders ADD COLUMN made_of TEXT;)",
    // 27: the transcription state moves from the VOD row to stretches.
    R"(CREATE TABLE stretches (
  id INTEGER PRIMARY KEY,
  vod_id INTEGER NOT NULL REFERENCES vods (id) ON DELETE CASCADE,
  start REAL NOT NULL,
  end REAL,
  status TEXT NOT NULL,
  progress REAL NOT NULL DEFAULT 0,
  reached REAL,
  error TEXT,
  model TEXT,
  note TEXT,
  audio TEXT
);
CREATE INDEX stretches_by_vod ON stretches (vod_id, start);
INSERT INTO stretches (vod_id, start, end, status, progress, model)
  SELECT v.id, 0, NULL, 'done', 1, v.model FROM vods AS v WHERE v.status = 'done' ORDER BY v.id;
INSERT INTO stretches (vod_id, start, end, status, progress, reached, error, model)
  SELECT v.id, 0, NULL, v.status, v.progress, (SELECT max(s.end) FROM segments AS s WHERE s.vod_id = v.id), v.error, v.model
  FROM vods AS v
  WHERE v.status IN ('queued', 'downloading', 'ready', 'transcribing', 'paused')
    OR (v.status = 'error' AND v.error IS NOT 'Stopped')
  ORDER BY v.id;
INSERT INTO stretches (vod_id, start, end, status, progress, model)
  SELECT v.id, 0, (SELECT max(s.end) FROM segments AS s WHERE s.vod_id = v.id), 'done', 1, v.model
  FROM vods AS v
  WHERE v.status = 'error' AND v.error = 'Stopped' AND EXISTS (SELECT 1 FROM segments AS s WHERE s.vod_id = v.id)
  ORDER BY v.id;)",
    // 28
    R"(CREATE INDEX chat_by_author ON chat (author COLLATE NOCASE, vod_id);
CREATE VIRTUAL TABLE segments_vocab USING fts5vocab (segments_fts, row);
CREATE VIRTUAL TABLE chat_vocab USING fts5vocab (chat_fts, row);)",
    // 29
    R"(ALTER TABLE marks ADD COLUMN end_at INTEGER;
ALTER TABLE marks ADD COLUMN category TEXT;
ALTER TABLE marks ADD COLUMN note TEXT;
ALTER TABLE segments ADD COLUMN speaker TEXT;
CREATE TABLE vod_annotations (
  vod_id INTEGER PRIMARY KEY REFERENCES vods (id) ON DELETE CASCADE,
  cast_members TEXT NOT NULL,
  activity TEXT NOT NULL,
  produced TEXT,
  imported_at INTEGER NOT NULL
);)",
    // 30
    R"(ALTER TABLE marks ADD COLUMN people TEXT;)",
    // 31
    R"(ALTER TABLE marks ADD COLUMN icon TEXT;)",
    // 32
    R"(ALTER TABLE vods ADD COLUMN annotations TEXT;
ALTER TABLE vods ADD COLUMN annotations_version TEXT;
ALTER TABLE vods ADD COLUMN annotations_imported TEXT;)",
    // 33
    R"(ALTER TABLE vods ADD COLUMN started_at TEXT;)",
    // 34
    R"(ALTER TABLE vod_annotations ADD COLUMN povs TEXT;)",
    // 35
    R"(ALTER TABLE marks ADD COLUMN imported_as TEXT;)",
    // 36: realized VODs ({source}:{start}-{end}:{added_at}) get what their source's
    // segments and chat events had; the cut moved every time by the stretch start.
    R"(CREATE TEMP TABLE kept (id INTEGER PRIMARY KEY, source INTEGER NOT NULL, start REAL NOT NULL, end REAL NOT NULL);
WITH
  r AS (SELECT id, platform_id AS p, instr(platform_id, ':') AS c FROM vods WHERE platform = 'realized'),
  m AS (SELECT id, p, c, substr(p, c + 1) AS rest FROM r WHERE c > 0),
  n AS (SELECT id, p, c, CASE WHEN instr(rest, ':') > 0 THEN substr(rest, 1, instr(rest, ':') - 1) ELSE rest END AS span FROM m)
INSERT INTO kept (id, source, start, end)
  SELECT id, CAST(substr(p, 1, c - 1) AS INTEGER), CAST(substr(span, 1, instr(span, '-') - 1) AS REAL),
    CAST(substr(span, instr(span, '-') + 1) AS REAL)
  FROM n WHERE instr(span, '-') > 0;
UPDATE segments SET speaker = (
    SELECT s.speaker FROM kept AS k JOIN segments AS s ON s.vod_id = k.source
    WHERE k.id = segments.vod_id AND s.speaker IS NOT NULL AND s.end > k.start AND s.start < k.end
      AND abs(max(s.start - k.start, 0) - segments.start) <= 0.000001
      AND abs(min(s.end - k.start, k.end - k.start) - segments.end) <= 0.000001
    ORDER BY s.start, s.id LIMIT 1)
  WHERE speaker IS NULL AND vod_id IN (SELECT id FROM kept);
UPDATE chat SET kind = s.kind, amount = s.amount, event_time = s.event_time - f.start
  FROM (SELECT c.id AS target, k.start AS start,
          (SELECT o.id FROM chat AS o
            WHERE o.vod_id = k.source AND o.kind != 'message' AND o.author = c.author AND o.text = c.text
              AND abs(o.time - (c.time + k.start)) <= 0.000001
            ORDER BY o.id LIMIT 1) AS source_row
        FROM chat AS c JOIN kept AS k ON k.id = c.vod_id WHERE c.kind = 'message') AS f
    JOIN chat AS s ON s.id = f.source_row
  WHERE chat.id = f.target;
DROP TABLE kept;)",
    // 37
    R"(ALTER TABLE vods ADD COLUMN channel_login TEXT;)",
    // 38
    R"(ALTER TABLE vod_annotations ADD COLUMN contexts TEXT;)",
    // 39
    R"(ALTER TABLE vods ADD COLUMN video_ext TEXT;
ALTER TABLE vods ADD COLUMN audio_ext TEXT;
ALTER TABLE vods ADD COLUMN received_ext TEXT;
ALTER TABLE stretches ADD COLUMN audio_ext TEXT;
ALTER TABLE renders ADD COLUMN file_ext TEXT;)",
    // 40
    R"(ALTER TABLE vods ADD COLUMN channel_url TEXT;)",
    // 41
    R"(ALTER TABLE renders ADD COLUMN encoding TEXT;)",
    // 42
    R"(CREATE TABLE clip_ids (next INTEGER NOT NULL);
INSERT INTO clip_ids (next) SELECT coalesce(max(id), 0) + 1 FROM clips;
CREATE TRIGGER clips_ids AFTER INSERT ON clips BEGIN UPDATE clip_ids SET next = max(next, NEW.id + 1); END;)",
    // 43
    R"(ALTER TABLE renders ADD COLUMN make INTEGER;)",
    // 44: counts of the changes after which a reader drops what it keeps of the library: a
    // line or a message deleted or moved to another VOD or time, the library order or a
    // channel changed.
    R"(CREATE TABLE change_counts (name TEXT PRIMARY KEY, changed INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO change_counts (name, changed) VALUES ('segments', 0), ('chat', 0), ('order', 0);
CREATE TRIGGER segments_removed AFTER DELETE ON segments BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'segments'; END;
CREATE TRIGGER segments_moved AFTER UPDATE OF id, vod_id, start ON segments BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'segments'; END;
CREATE TRIGGER chat_removed AFTER DELETE ON chat BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'chat'; END;
CREATE TRIGGER chat_moved AFTER UPDATE OF id, vod_id ON chat BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'chat'; END;
CREATE TRIGGER clips_listed AFTER INSERT ON clips WHEN NEW.whole_of IS NOT NULL BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'order'; END;
CREATE TRIGGER clips_unlisted AFTER DELETE ON clips WHEN OLD.whole_of IS NOT NULL BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'order'; END;
CREATE TRIGGER clips_reordered AFTER UPDATE OF whole_of, position ON clips WHEN OLD.whole_of IS NOT NULL OR NEW.whole_of IS NOT NULL BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'order'; END;
CREATE TRIGGER vods_renamed AFTER UPDATE OF id, channel ON vods BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'order'; END;)",
};

// Atomic, so a thread that upgrades a library while another sets the hook reads either the old
// pointer or the new one. A plain function pointer carries no state: a hook gets the database
// handle and must find anything else it needs by itself.
std::atomic<UpgradeHook> hook{nullptr};

std::string decimal(int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough and the error
  // code in r needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so r.ptr, one past the last digit, sets the length.
  return std::string(buf, r.ptr);
}

}  // namespace

// The view points into a string literal and stays valid for the whole run. The array takes its
// length from migration_count: with fewer texts the remaining entries are empty views, which would
// run as steps that do nothing while the file is still marked with the higher format; with more
// texts the build fails. A new step therefore needs its text at the end of the array and the count
// raised by one in the same change.
std::string_view migration_text(int n) {
  // Checked before the cast below, where n = 0 would wrap to the largest size_t and index far
  // outside the array. It also guards migrations_between, which passes its numbers on unchecked.
  // Steps count from 1 and the array from 0, so step 44 is migrations[43].
  if (n < 1 || n > migration_count) throw Error("no migration " + decimal(n));
  return migrations[size_t(n - 1)];
}

// `from` is the format the file already has, so its own step is left out: 42 to 44 joins steps 43
// and 44, and 0 to 44 joins all of them. Equal bounds, or a `from` above `to`, give an empty
// string and no error. A number without a step throws from migration_text when the loop reaches
// it, as from = -1 does by asking for step 0, so no partial script comes back.
std::string migrations_between(int from, int to) {
  std::string joined;
  // Ascending order is required, since steps read and reshape what earlier ones made. Step 20
  // finds the VOD of each piece through the clips table, which step 22 then renames, copies and
  // drops; step 23 moves the render columns out of the table step 22 built; step 24 counts the
  // items step 22 inserted. A file at 43 runs one step, a file at 5 runs 39 in one script.
  for (int n = from + 1; n <= to; ++n) {
    if (!joined.empty()) joined += '\n';
    // Ids computed inside a step have to agree across its statements. Step 22 puts old clips, VODs
    // and edits into one clips table: with a highest old clip id of 7 and a highest VOD id of 5,
    // old clip 4 stays 4, VOD 3 gets clip 7 + 3 = 10 and edit 2 becomes clip 7 + 5 + 2 = 14. Its
    // insert into items repeats the edit formula to reach clip 14 again.
    joined += migration_text(n);
  }
  // Step 22 is the one that uses this placeholder, and it can't be executed before the word is
  // replaced. The search knows nothing of SQL: it matches the six capital letters anywhere, also
  // inside a longer identifier or a quoted string, so no step may use them for another purpose.
  static constexpr std::string_view word = "FLICKS";
  const std::string value = decimal(flicks_per_second);
  // The search resumes behind the digits just inserted, so it stays right although the string
  // changes length. In "p.start * FLICKS)" the word is found at 10 and replaced there, and the
  // next search starts at 10 plus the number of digits, on the closing parenthesis.
  for (size_t at = joined.find(word); at != std::string::npos; at = joined.find(word, at + value.size()))
    joined.replace(at, word.size(), value);
  return joined;
}

// All or nothing: one entry that is not a pair of numbers empties the whole list, it is not merely
// left out. So [[1, 2], [3]] gives "[]", while [[1.5, 2]] gives one pair with 1.5 and 2 seconds in
// flicks. Pairs keep their order and are neither sorted, merged nor checked for a start before the
// end. The result carries no mark of its unit, so a list already in flicks would be taken for
// seconds and converted again.
std::string struck_seconds_to_flicks(std::string_view text) {
  Json list;
  // The catch keeps one unreadable text from failing a whole upgrade, because an Error leaving
  // convert_struck_to_flicks would end the caller's transaction before its commit.
  try {
    list = parse_json(text).root;
  } catch (const Error&) {
    return "[]";
  }
  if (!list.is_array()) return "[]";
  Json out = Json::array();
  for (const Json& pair : list) {
    // The tests stop at the first that fails, so pair[0] and pair[1] are read only once the entry
    // is known to be an array of two.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number()) return "[]";
    out.push_back(
        Json::array({flicks_from_seconds(pair[0].get<double>()), flicks_from_seconds(pair[1].get<double>())}));
  }
  return write_json(out);
}

// Has to run after step 22, which creates items, and once per file: nothing in a row tells seconds
// from flicks, so a second pass would convert the converted numbers again. The upgrade therefore
// calls it only for files from below 22 and commits it together with the new user_version. It runs
// after the last step, not right after 22, so later steps see those lists still in seconds and
// must leave the id and struck columns of items in place.
void convert_struck_to_flicks(const Library& lib) {
  // All rows are read before any is written, so the update never meets its own output.
  std::vector<std::pair<int64_t, std::string>> rows;
  {
    // An empty list means the same in both units. It is the column default, which step 22 leaves
    // on the items it makes from old clips and whole VODs, so the rows found in an upgrade are
    // pieces of old edits.
    Statement read = lib.prepare("SELECT id, struck FROM items WHERE struck != '[]'");
    // Each text goes into a std::string of its own, since the memory SQLite hands out for a column
    // lasts only until the next step. The enclosing block destroys the read statement before the
    // first update.
    Row row(read);
    while (read.step()) rows.emplace_back(row.i64(0), row.text(1));
  }
  // One prepared statement serves every row. The update sets struck alone, so no trigger on items
  // fires: items_recounted watches vod_id.
  Statement write = lib.prepare("UPDATE items SET struck = ?2 WHERE id = ?1");
  for (const auto& [id, struck] : rows) {
    write.bind(1, id).bind(2, struck_seconds_to_flicks(struck));
    write.run();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // row depends on this.
    write.reset();
  }
}

// Expects a file without tables: it starts at step 1, so on an existing library CREATE TABLE vods
// fails. SQLite keeps user_version in the file header, which the transaction covers, so steps and
// number arrive together. Version 21 gives the tables as step 21 leaves them, ready to be upgraded
// from there; version 0 gives no tables. An empty file has no pieces for step 22 to copy, so there
// is no struck text to convert.
void apply_migrations_up_to(Library& lib, int version) {
  Transaction tx(lib);
  lib.exec(migrations_between(0, version) + "\nPRAGMA user_version = " + decimal(version) + ";");
  tx.commit();
}

// Holds for every later upgrade in the process until another call replaces it; null clears it. An
// upgrade that has already loaded the pointer still calls the old hook, and should load it only
// once, since a second load could return null.
void set_upgrade_hook(UpgradeHook h) { hook.store(h); }
UpgradeHook upgrade_hook() { return hook.load(); }

}  // namespace larkspool::db
