// Files left by every older version upgrade to the same schema with their rows carried over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/db/migrations.h"
#include "core/db/open.h"
#include "core/db/tests/raw_db.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::RawDb;
using testing::TempDir;

// Lists every schema object with its exact SQL, sorted so that the order of creation does not
// count. coalesce covers automatic indexes, whose SQL is NULL. Two files with equal columns still
// differ here if their CREATE texts do.
std::string schema_of(const RawDb& db) {
  return db.dump("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
}

// Rows a user of the program at `n` could have had, in the columns that version had.
void seed(const RawDb& db, int n) {
  // A file at version 0 gets no rows, so the upgrade test skips its row checks for n == 0 as well.
  if (n == 0) return;
  // The word stored for a stopped run depends on the version, and the upgrade has to leave
  // "Stopped" in either case.
  const char* stopped = n < 12 ? "Canceled" : "Stopped";
  const std::string vod =
      "INSERT INTO vods (id, platform, platform_id, url, title, status, progress, error, added_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  // The five VODs cover the states an upgrade treats differently: done, stopped with segments (2),
  // stopped without any (3), queued (4) and failed (5). VODs 3 and 4 share an added_at on purpose
  // of the order check: newest first with ties to the larger id gives 4, 3, 2, 1, 5.
  db.run(vod, 1, "youtube", "a", "https://www.youtube.com/watch?v=a", "Alpha", "done", 1.0, std::nullopt, 1000);
  db.run(vod, 2, "twitch", "b", "https://www.twitch.tv/videos/b", "Beta", "error", 0.4, stopped, 2000);
  db.run(vod, 3, "twitch", "c", "https://www.twitch.tv/videos/c", "Gamma", "error", 0.0, stopped, 3000);
  db.run(vod, 4, "kick", "d", "https://kick.com/x/videos/d", "Delta", "queued", 0.0, std::nullopt, 3000);
  db.run(vod, 5, "youtube", "e", "https://www.youtube.com/watch?v=e", "Epsilon", "error", 0.2, "boom", 500);
  if (n >= 4) db.exec("UPDATE vods SET model = 'tiny'");
  // These positions spell out the same order that added_at gives, so one expected vod_order serves
  // the versions with this column and those before it.
  if (n >= 5 && n <= 21)
    db.exec("UPDATE vods SET position = CASE id WHEN 4 THEN 0 WHEN 3 THEN 1 WHEN 2 THEN 2 WHEN 1 THEN 3 ELSE 4 END");
  if (n >= 9) db.exec("UPDATE vods SET chat = 'done' WHERE id = 1");

  const std::string seg =
      "INSERT INTO segments (id, vod_id, start, end, text, words) VALUES (?1, ?2, ?3, ?4, ?5, '[]')";
  // The last segment end of a VOD matters later: 7.5 becomes the end of VOD 2's stretch, while
  // 1.25 and 2.0 become how far VODs 4 and 5 had reached. VOD 3 has no segments and so gets no
  // stretch.
  db.run(seg, 1, 1, 0.0, 2.5, "hello wörld");
  db.run(seg, 2, 1, 2.5, 5.0, "second line");
  db.run(seg, 3, 2, 0.0, 3.0, "beta one");
  db.run(seg, 4, 2, 3.0, 7.5, "beta two");
  db.run(seg, 5, 4, 0.0, 1.25, "queued words");
  db.run(seg, 6, 5, 0.0, 2.0, "error words");
  if (n >= 29) db.exec("UPDATE segments SET speaker = CASE id WHEN 1 THEN 'S1' WHEN 2 THEN 'S2' END");

  if (n >= 9)
    db.exec(
        "INSERT INTO chat (id, vod_id, time, author, color, text, parts) VALUES (1, 1, 1.0, 'Ann', NULL, 'hi there', "
        "'[]')");
  if (n >= 10)
    db.exec(
        "INSERT INTO chat (id, vod_id, time, author, text, parts, kind, amount) VALUES (2, 1, 3.0, 'Bob', 'sub text', "
        "'[]', 'sub', 5.0)");
  if (n >= 11) db.exec("UPDATE chat SET event_time = 3.0 WHERE id = 2");

  if (n >= 17 && n <= 21) {
    db.exec(
        "INSERT INTO clips (id, vod_id, start, end, title, position, created_at) VALUES "
        "(1, 1, 1.5, 4.0, 'Clip A', 0, 1100), (2, 2, 0.25, 2.0, 'Clip B', 0, 1200)");
  }
  if (n >= 18 && n <= 21)
    db.exec(
        "INSERT INTO marks (id, vod_id, kind, start, end, text, source, created_at) VALUES (1, 1, 'note', 1.5, 2.0, "
        "'m', 'user', 1100)");
  if (n >= 19 && n <= 21) db.exec("INSERT INTO edits (id, title, position, created_at) VALUES (1, 'Edit', 0, 1300)");
  // At version 19 a piece names a clip, and its times are seconds of the VOD. Piece 1 runs from 0
  // to 10, past both ends of Clip A, and must come out cut to 1.5 to 4. The struck texts are one
  // good pair, one triple and one that is not JSON.
  if (n == 19) {
    db.exec(
        "INSERT INTO edit_pieces (id, edit_id, clip_id, position, start, end, struck) VALUES "
        "(1, 1, 1, 0, 0.0, 10.0, '[[1.5,2]]'), (2, 1, 2, 1, 1.0, 1.5, '[[0,1,2]]'), (3, 1, 1, 2, 2.0, 3.0, 'nope')");
  }
  if (n == 20 || n == 21) {
    db.exec(
        "INSERT INTO edit_pieces (id, edit_id, vod_id, position, start, end, title, struck) VALUES "
        "(1, 1, 1, 0, 1.5, 4.0, 'Clip A', '[[1.5,2]]'), (2, 1, 2, 1, 1.0, 1.5, 'Clip B', '[[0,1,2]]'), "
        "(3, 1, 1, 2, 2.0, 3.0, 'Clip A', 'nope')");
  }

  // From version 22 the seed writes clips itself: 11 to 15 stand for the whole VODs 1 to 5, 20 is
  // an edit, and 21 sits in the bar of 11. Parents come before the rows that refer to them.
  if (n >= 22) {
    db.exec(
        "INSERT INTO clips (id, title, created_at, position, bar_of, bar_position, whole_of) VALUES "
        "(11, 'Alpha', 1000, 0, NULL, NULL, 1), (12, 'Beta', 2000, 1, NULL, NULL, 2), "
        "(13, 'Gamma', 3000, 2, NULL, NULL, 3), (14, 'Delta', 3000, 3, NULL, NULL, 4), "
        "(15, 'Epsilon', 500, 4, NULL, NULL, 5), (20, 'Edit', 1300, 5, NULL, NULL, NULL), "
        "(21, 'Bar', 1400, NULL, 11, 0, NULL)");
    // Times are in flicks here, 705600000 to the second. Item 6 is a group without a VOD and holds
    // items 7 and 8, so VOD 1 is used by items 1, 7 and 9 and VOD 2 by items 2 and 8.
    db.exec(
        "INSERT INTO items (id, clip_id, parent, position, kind, vod_id, start, end, struck, title) VALUES "
        "(1, 11, NULL, 0, 'piece', 1, 0, NULL, '[]', ''), (2, 12, NULL, 0, 'piece', 2, 0, NULL, '[]', ''), "
        "(3, 13, NULL, 0, 'piece', 3, 0, NULL, '[]', ''), (4, 14, NULL, 0, 'piece', 4, 0, NULL, '[]', ''), "
        "(5, 15, NULL, 0, 'piece', 5, 0, NULL, '[]', ''), (6, 20, NULL, 0, 'group', NULL, NULL, NULL, '[]', 'G'), "
        "(7, 20, 6, 0, 'piece', 1, 0, 705600000, '[[1,2]]', 'E'), "
        "(8, 20, 6, 1, 'piece', 2, 0, 705600000, '[[1.5,2]]', 'F'), "
        "(9, 21, NULL, 0, 'piece', 1, 705600000, 1411200000, '[]', 'B')");
    db.exec(
        "INSERT INTO marks (id, clip_id, vod_id, kind, at, text, source, created_at) VALUES "
        "(1, 11, 1, 'note', 705600000, 'm', 'user', 1100)");
  }
  if (n >= 23) db.exec("INSERT INTO renders (clip_id, status) VALUES (11, 'ready'), (20, 'waiting'), (21, 'waiting')");
  if (n >= 27) {
    db.exec(
        "INSERT INTO stretches (vod_id, start, end, status, progress) VALUES "
        "(1, 0, NULL, 'done', 1.0), (4, 0, NULL, 'queued', 0)");
  }
  if (n >= 29) {
    db.exec(
        "INSERT INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at) VALUES (1, '[]', '[]', "
        "NULL, 1500)");
    // VOD 6 is a cut of VOD 1 whose time 0 lies at second 2 of the source. Its rows carry no
    // speaker or chat kind, so the upgrade has to find them in the source rows by time and text;
    // one segment and one message have no counterpart there.
    db.run(vod, 6, "realized", "1:2-5:4000", "https://www.youtube.com/watch?v=a", "Alpha cut", "done", 1.0,
           std::nullopt, 4000);
    db.run(seg, 7, 6, 0.5, 3.0, "second line");  // source segment 2, moved by 2 s
    db.run(seg, 8, 6, 0.0, 0.5, "hello wörld");  // source segment 1, cut at the stretch start
    db.run(seg, 9, 6, 1.0, 2.0, "no source");
    db.exec(
        "INSERT INTO chat (id, vod_id, time, author, text, parts) VALUES "
        "(3, 6, 1.0, 'Bob', 'sub text', '[]'), (4, 6, 1.0, 'Bob', 'other', '[]')");
  }
}

// Takes the schema of a newly created file as the yardstick, then for each older version builds a
// file with the migrations up to it, seeds it, reopens it through open_library and compares. A new
// migration that changes seeded tables usually needs a new branch in seed() and a version range
// around the expectations it alters.
TEST(Migrations, EveryOlderVersionUpgradesToTheSameSchemaWithItsRows) {
  TempDir tmp;
  std::string fresh_schema;
  {
    fs::create_directories(tmp / "fresh");
    open_library(LibraryFolders{tmp / "fresh", tmp / "fresh", std::nullopt});
    RawDb db(tmp / "fresh" / "library.sqlite");
    fresh_schema = schema_of(db);
  }
  // Guards the yardstick itself: if the dump came back empty, the comparisons in the loop could
  // not be relied on.
  ASSERT_NE(fresh_schema.find("vod_order"), std::string::npos);

  for (int n = 0; n < db::migration_count; ++n) {
    SCOPED_TRACE("from version " + std::to_string(n));
    const fs::path dir = tmp / ("v" + std::to_string(n));
    fs::create_directories(dir);
    {
      // The inner block destroys this connection object before open_library opens the same file
      // for the upgrade.
      RawDb db(dir / "library.sqlite");
      // WAL mode is stored in the file, while foreign_keys holds for this connection only; with it
      // on, a seed row naming a missing parent fails at once where its table declares the key.
      db.exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
      db::apply_migrations_up_to(db.lib(), n);
      // An ASSERT, because seeding a file of another version would fail on columns it lacks and
      // hide the cause.
      ASSERT_EQ(db.i64("PRAGMA user_version"), n);
      seed(db, n);
    }
    Library lib = open_library(LibraryFolders{dir, dir, std::nullopt});
    RawDb db(lib);
    EXPECT_EQ(db.i64("PRAGMA user_version"), 44);
    EXPECT_EQ(schema_of(db), fresh_schema);
    EXPECT_EQ(db.dump("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.dump("PRAGMA foreign_key_check"), "");
    // The rank of 1 makes FTS5 compare the index with the rows of the content table; without it
    // only the index's own structure is checked. A mismatch is an error of the statement, hence
    // the check for no throw.
    EXPECT_NO_THROW(db.exec("INSERT INTO segments_fts (segments_fts, rank) VALUES ('integrity-check', 1)"));
    EXPECT_NO_THROW(db.exec("INSERT INTO chat_fts (chat_fts, rank) VALUES ('integrity-check', 1)"));
    // The option must be stored as 0. A config table without the row would dump as an empty text
    // and fail.
    EXPECT_EQ(db.dump("SELECT v FROM segments_fts_config WHERE k = 'secure-delete'"), "0");
    EXPECT_EQ(db.dump("SELECT v FROM chat_fts_config WHERE k = 'secure-delete'"), "0");
    // An upgrade from version 12, say, leaves library-v12.sqlite beside the library, while a file
    // at version 0 leaves no copy.
    EXPECT_EQ(fs::exists(dir / ("library-v" + std::to_string(n) + ".sqlite")), n > 0);
    if (n == 0) continue;

    // The tokenizer strips diacritics, so "world" finds "wörld" in segment 1, and from version 29
    // also in segment 8 of the cut. In the dumps rows are joined by ";" and columns by "|".
    EXPECT_EQ(db.dump("SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'world' ORDER BY rowid"),
              n >= 29 ? "1;8" : "1");
    // vods.pieces is a stored count that triggers maintain, so the upgrade must leave it equal to
    // a real count of the items.
    EXPECT_EQ(
        db.i64("SELECT count(*) FROM vods WHERE pieces != (SELECT count(*) FROM items WHERE items.vod_id = vods.id)"),
        0);
    // Each counter has to stand one above the largest id in use. From version 22 the largest
    // seeded clip is 21, so the next is 22.
    EXPECT_EQ(db.i64("SELECT next FROM vod_ids"), db.i64("SELECT max(id) + 1 FROM vods"));
    EXPECT_EQ(db.i64("SELECT next FROM clip_ids"), db.i64("SELECT max(id) + 1 FROM clips"));
    if (n >= 9) {
      EXPECT_EQ(db.dump("SELECT rowid FROM chat_fts WHERE chat_fts MATCH 'there'"), "1");
    }
    // Only a chat stored at version 9, before the kind and amount columns, loses its "done" mark.
    if (n == 9) {
      EXPECT_EQ(db.dump("SELECT chat FROM vods WHERE id = 1"), "NULL");
    }

    if (n <= 26) {
      // A canceled run with segments became a done stretch to its last segment's end.
      EXPECT_EQ(db.dump("SELECT error FROM vods WHERE id = 2"), "Stopped");
      // Before version 27 the stretches are derived from the VODs. The done VOD 1 gets an
      // open-ended one, VODs 4 and 5 keep their state and the end of their last segment as
      // reached, and the stopped VOD 2 gets 0 to 7.5 as done. VOD 2 comes last because the order
      // is by stretch id.
      EXPECT_EQ(db.dump("SELECT vod_id, start, end, status, progress, reached, error FROM stretches ORDER BY id"),
                "1|0.0|NULL|done|1.0|NULL|NULL;4|0.0|NULL|queued|0.0|1.25|NULL;"
                "5|0.0|NULL|error|0.2|2.0|boom;2|0.0|7.5|done|1.0|NULL|NULL");
      EXPECT_EQ(db.dump("SELECT DISTINCT coalesce(model, 'NULL') FROM stretches"), n >= 4 ? "tiny" : "NULL");
    }
    if (n <= 21) {
      // Old clips and edits: whole clips 2 + VOD id, the edit 2 + 5 + edit id.
      EXPECT_EQ(db.dump("SELECT vod_id, position FROM vod_order ORDER BY vod_id"), "1|3;2|2;3|1;4|0;5|4");
      // Old clips keep their ids, so the new whole clips are numbered after them: VOD 3 gets clip
      // 5 when clips 1 and 2 existed, and clip 3 when there were none.
      const int c = n >= 17 ? 2 : 0;  // the largest old clip id
      auto id = [&](int k) { return std::to_string(c + k); };
      EXPECT_EQ(db.dump("SELECT id, title, created_at, whole_of FROM clips WHERE whole_of IS NOT NULL ORDER BY id"),
                id(1) + "|Alpha|1000|1;" + id(2) + "|Beta|2000|2;" + id(3) + "|Gamma|3000|3;" + id(4) +
                    "|Delta|3000|4;" + id(5) + "|Epsilon|500|5");
      // A whole clip holds a single piece from 0 with a NULL end, which stands for the end of the
      // VOD.
      EXPECT_EQ(db.dump("SELECT i.vod_id, i.start, i.end FROM items AS i JOIN clips AS c ON c.id = i.clip_id "
                        "WHERE c.whole_of IS NOT NULL ORDER BY i.vod_id"),
                "1|0|NULL;2|0|NULL;3|0|NULL;4|0|NULL;5|0|NULL");
      // One render per clip: five whole clips, two more from version 17 for the old clips, and one
      // more from version 19 for the edit.
      EXPECT_EQ(db.dump("SELECT count(*) FROM renders"), n >= 19 ? "8" : n >= 17 ? "7" : "5");
    }
    if (n >= 17 && n <= 21) {
      // An old clip moves into the bar of its VOD's whole clip, here 3 for VOD 1 and 4 for VOD 2.
      // It has a bar_position and therefore no position of its own.
      EXPECT_EQ(db.dump("SELECT id, title, bar_of, bar_position, position FROM clips WHERE id <= 2 ORDER BY id"),
                "1|Clip A|3|0|NULL;2|Clip B|4|0|NULL");
      EXPECT_EQ(db.dump("SELECT vod_id, start, end, title FROM items WHERE clip_id = 1"),
                "1|1058400000|2822400000|Clip A");
    }
    if (n >= 18 && n <= 21) {
      // The mark now belongs to whole clip 3, and its 1.5 s became 1.5 * 705600000 = 1058400000
      // flicks.
      EXPECT_EQ(db.dump("SELECT id, clip_id, vod_id, at FROM marks"), "1|3|1|1058400000");
    }
    if (n >= 19 && n <= 21) {
      EXPECT_EQ(db.dump("SELECT id, title, position, created_at FROM clips WHERE id = 8"), "8|Edit|0|1300");
      // The pieces keep their ids and move to clip 8. Piece 1 is cut to Clip A, 1.5 to 4 s, and
      // its struck pair is converted. Pieces 2 and 3 keep their times, but the triple and the text
      // that is not JSON end as empty lists.
      EXPECT_EQ(db.dump("SELECT id, clip_id, vod_id, start, end, struck FROM items WHERE id <= 3 ORDER BY id"),
                "1|8|1|1058400000|2822400000|[[1058400000,1411200000]];"
                "2|8|2|705600000|1058400000|[];3|8|1|1411200000|2116800000|[]");
    }
    if (n >= 22) {
      // These lists were already in flicks, so they must come through character for character; a
      // second conversion would multiply them again.
      EXPECT_EQ(db.dump("SELECT struck FROM items WHERE id IN (7, 8) ORDER BY id"), "[[1,2]];[[1.5,2]]");
      EXPECT_EQ(db.dump("SELECT pieces FROM vods WHERE id <= 2 ORDER BY id"), "3;2");
    }
    if (n >= 29 && n <= 35) {
      // Segment 7 starts at 0.5, which is 2.5 in the source, where segment 2 has the same text and
      // speaker S2. Segment 8 is the tail of segment 1, cut at second 2, and takes S1. Segment 9
      // matches nothing and stays NULL.
      EXPECT_EQ(db.dump("SELECT id, speaker FROM segments WHERE vod_id = 6 ORDER BY id"), "7|S2;8|S1;9|NULL");
      // Message 3 at 1.0 is the source's message 2 at 3.0, so it takes over kind and amount, and
      // its event_time is moved as well: 3.0 - 2 = 1.0. Message 4 has the same time and author but
      // another text, so it keeps the default kind.
      EXPECT_EQ(db.dump("SELECT id, kind, amount, event_time FROM chat WHERE vod_id = 6 ORDER BY id"),
                "3|sub|5.0|1.0;4|message|NULL|NULL");
    }
    // The filling belongs to the step to version 36, so the same rows written at 36 or later stay
    // as they were seeded.
    if (n >= 36) {
      EXPECT_EQ(db.dump("SELECT id, speaker FROM segments WHERE vod_id = 6 ORDER BY id"), "7|NULL;8|NULL;9|NULL");
      EXPECT_EQ(db.dump("SELECT id, kind FROM chat WHERE vod_id = 6 ORDER BY id"), "3|message;4|message");
    }
  }
}

// The schema at 44, column by column, as the rest of the program relies on it.
std::string columns_of(const RawDb& db, const std::string& table) {
  // Yields one entry per column, such as "progress REAL NOT NULL DEFAULT 0". Ordering by cid makes
  // the column order part of the check. "notnull" is quoted because it is also an SQL operator.
  return db.dump(
      "SELECT name || ' ' || type || iif(\"notnull\", ' NOT NULL', '') || "
      "coalesce(' DEFAULT ' || dflt_value, '') || iif(pk, ' PK', '') FROM pragma_table_info('" +
      table + "') ORDER BY cid");
}

// Pins the schema of a new file word for word. The upgrade test only shows that old files end up
// like new ones, so this is where a change to the schema itself is noticed and has to be written
// down.
TEST(Migrations, NewFileHasExactlyTheCurrentSchema) {
  TempDir tmp;
  Library lib = open_library(LibraryFolders{tmp.path(), tmp.path(), std::nullopt});
  RawDb db(lib);
  // The _config, _data, _docsize and _idx tables are made by FTS5 itself. There is no _content
  // table because both indexes read their text from chat and segments.
  EXPECT_EQ(db.dump("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            "change_counts;chat;chat_fts;chat_fts_config;chat_fts_data;chat_fts_docsize;chat_fts_idx;chat_vocab;"
            "clip_ids;clips;items;marks;renders;segments;segments_fts;segments_fts_config;segments_fts_data;"
            "segments_fts_docsize;segments_fts_idx;segments_vocab;stretches;vod_annotations;vod_ids;vods");
  EXPECT_EQ(db.dump("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
            "chat_by_author|chat;chat_by_vod|chat;clips_bar|clips;clips_whole|clips;items_by_clip|items;"
            "items_by_vod|items;marks_by_clip|marks;segments_by_vod|segments;sqlite_autoindex_vods_1|vods;"
            "stretches_by_vod|stretches");
  // The automatic index is left out here since it has no SQL; its columns are checked further
  // down.
  EXPECT_EQ(db.dump("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            "CREATE INDEX chat_by_author ON chat (author COLLATE NOCASE, vod_id);"
            "CREATE INDEX chat_by_vod ON chat (vod_id, time);"
            "CREATE INDEX clips_bar ON clips (bar_of, bar_position);"
            "CREATE UNIQUE INDEX clips_whole ON clips (whole_of) WHERE whole_of IS NOT NULL;"
            "CREATE INDEX items_by_clip ON items (clip_id, parent, position);"
            "CREATE INDEX items_by_vod ON items (vod_id);"
            "CREATE INDEX marks_by_clip ON marks (clip_id, at);"
            "CREATE INDEX segments_by_vod ON segments (vod_id, start);"
            "CREATE INDEX stretches_by_vod ON stretches (vod_id, start)");
  EXPECT_EQ(db.dump("SELECT sql FROM sqlite_master WHERE type = 'view'"),
            "CREATE VIEW vod_order AS SELECT whole_of AS vod_id, position FROM clips WHERE whole_of IS NOT NULL");
  // An index with external content does not follow its table, so the _ai and _ad triggers feed it,
  // and a removal must hand over the old text for its words to be found. The id counters use max,
  // so they never fall and a deleted row's id is not given out again. items_recounted compares
  // with IS NOT because vod_id may be NULL; the update for a NULL side then matches no row.
  EXPECT_EQ(
      db.dump("SELECT sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
      "CREATE TRIGGER chat_ad AFTER DELETE ON chat BEGIN INSERT INTO chat_fts (chat_fts, rowid, text) VALUES "
      "('delete', old.id, old.text); END;"
      "CREATE TRIGGER chat_ai AFTER INSERT ON chat BEGIN INSERT INTO chat_fts (rowid, text) VALUES (new.id, new.text); "
      "END;"
      "CREATE TRIGGER chat_moved AFTER UPDATE OF id, vod_id ON chat BEGIN UPDATE change_counts SET changed = "
      "changed + 1 WHERE name = 'chat'; END;"
      "CREATE TRIGGER chat_removed AFTER DELETE ON chat BEGIN UPDATE change_counts SET changed = changed + 1 WHERE "
      "name = 'chat'; END;"
      "CREATE TRIGGER clips_ids AFTER INSERT ON clips BEGIN UPDATE clip_ids SET next = max(next, NEW.id + 1); END;"
      "CREATE TRIGGER clips_listed AFTER INSERT ON clips WHEN NEW.whole_of IS NOT NULL BEGIN UPDATE change_counts SET "
      "changed = changed + 1 WHERE name = 'order'; END;"
      "CREATE TRIGGER clips_reordered AFTER UPDATE OF whole_of, position ON clips WHEN OLD.whole_of IS NOT NULL OR "
      "NEW.whole_of IS NOT NULL BEGIN UPDATE change_counts SET changed = changed + 1 WHERE name = 'order'; END;"
      "CREATE TRIGGER clips_unlisted AFTER DELETE ON clips WHEN OLD.whole_of IS NOT NULL BEGIN UPDATE change_counts "
      "SET changed = changed + 1 WHERE name = 'order'; END;"
      "CREATE TRIGGER items_counted AFTER INSERT ON items WHEN NEW.vod_id IS NOT NULL BEGIN UPDATE vods SET pieces = "
      "pieces + 1 WHERE id = NEW.vod_id; END;"
      "CREATE TRIGGER items_recounted AFTER UPDATE OF vod_id ON items WHEN OLD.vod_id IS NOT NEW.vod_id BEGIN UPDATE "
      "vods SET pieces = pieces - 1 WHERE id = OLD.vod_id; UPDATE vods SET pieces = pieces + 1 WHERE id = NEW.vod_id; "
      "END;"
      "CREATE TRIGGER items_uncounted AFTER DELETE ON items WHEN OLD.vod_id IS NOT NULL BEGIN UPDATE vods SET pieces = "
      "pieces - 1 WHERE id = OLD.vod_id; END;"
      "CREATE TRIGGER segments_ad AFTER DELETE ON segments BEGIN INSERT INTO segments_fts (segments_fts, rowid, text) "
      "VALUES ('delete', old.id, old.text); END;"
      "CREATE TRIGGER segments_ai AFTER INSERT ON segments BEGIN INSERT INTO segments_fts (rowid, text) VALUES "
      "(new.id, new.text); END;"
      "CREATE TRIGGER segments_moved AFTER UPDATE OF id, vod_id, start ON segments BEGIN UPDATE change_counts SET "
      "changed = changed + 1 WHERE name = 'segments'; END;"
      "CREATE TRIGGER segments_removed AFTER DELETE ON segments BEGIN UPDATE change_counts SET changed = changed + 1 "
      "WHERE name = 'segments'; END;"
      "CREATE TRIGGER vods_ids AFTER INSERT ON vods BEGIN UPDATE vod_ids SET next = max(next, NEW.id + 1); END;"
      "CREATE TRIGGER vods_renamed AFTER UPDATE OF id, channel ON vods BEGIN UPDATE change_counts SET changed = "
      "changed + 1 WHERE name = 'order'; END");
  EXPECT_EQ(db.dump("SELECT sql FROM sqlite_master WHERE name IN ('segments_fts', 'chat_fts', 'segments_vocab', "
                    "'chat_vocab') ORDER BY name"),
            "CREATE VIRTUAL TABLE chat_fts USING fts5 (text, content = 'chat', content_rowid = 'id', tokenize = "
            "'unicode61 remove_diacritics 2');"
            "CREATE VIRTUAL TABLE chat_vocab USING fts5vocab (chat_fts, row);"
            "CREATE VIRTUAL TABLE segments_fts USING fts5 (text, content = 'segments', content_rowid = 'id', tokenize "
            "= 'unicode61 remove_diacritics 2');"
            "CREATE VIRTUAL TABLE segments_vocab USING fts5vocab (segments_fts, row)");

  struct Table {
    const char* name;
    const char* columns;
  };
  // A column added by ALTER TABLE lands at the end of its table, so it belongs at the end of the
  // string here too.
  const Table tables[] = {
      {"vods",
       "id INTEGER PK;platform TEXT NOT NULL;platform_id TEXT NOT NULL;url TEXT NOT NULL;title TEXT NOT NULL;"
       "channel TEXT;duration REAL;thumbnail TEXT;published TEXT;status TEXT NOT NULL;"
       "progress REAL NOT NULL DEFAULT 0;error TEXT;added_at INTEGER NOT NULL;note TEXT;audio_path TEXT;model TEXT;"
       "thumb TEXT;source_path TEXT;chat TEXT;chat_error TEXT;chat_resume REAL;chat_slices TEXT;media_path TEXT;"
       "fps_num INTEGER;fps_den INTEGER;pieces INTEGER NOT NULL DEFAULT 0;gone INTEGER NOT NULL DEFAULT 0;"
       "annotations TEXT;annotations_version TEXT;annotations_imported TEXT;started_at TEXT;channel_login TEXT;"
       "video_ext TEXT;audio_ext TEXT;received_ext TEXT;channel_url TEXT"},
      {"segments",
       "id INTEGER PK;vod_id INTEGER NOT NULL;start REAL NOT NULL;end REAL NOT NULL;text TEXT NOT NULL;"
       "words TEXT NOT NULL;speaker TEXT"},
      {"chat",
       "id INTEGER PK;vod_id INTEGER NOT NULL;time REAL NOT NULL;author TEXT NOT NULL;color TEXT;text TEXT NOT NULL;"
       "parts TEXT NOT NULL;kind TEXT NOT NULL DEFAULT 'message';amount REAL;event_time REAL"},
      {"stretches",
       "id INTEGER PK;vod_id INTEGER NOT NULL;start REAL NOT NULL;end REAL;status TEXT NOT NULL;"
       "progress REAL NOT NULL DEFAULT 0;reached REAL;error TEXT;model TEXT;note TEXT;audio TEXT;audio_ext TEXT"},
      {"clips",
       "id INTEGER PK;title TEXT NOT NULL;created_at INTEGER NOT NULL;revision INTEGER NOT NULL DEFAULT 0;"
       "fps_num INTEGER;fps_den INTEGER;position INTEGER;bar_of INTEGER;bar_position INTEGER;whole_of INTEGER;"
       "shown INTEGER NOT NULL DEFAULT 1"},
      {"items",
       "id INTEGER PK;clip_id INTEGER NOT NULL;parent INTEGER;position INTEGER NOT NULL;kind TEXT NOT NULL;"
       "vod_id INTEGER;start INTEGER;end INTEGER;struck TEXT NOT NULL DEFAULT '[]';title TEXT NOT NULL DEFAULT '';"
       "origin INTEGER;fps_num INTEGER;fps_den INTEGER"},
      {"marks",
       "id INTEGER PK;clip_id INTEGER NOT NULL;vod_id INTEGER NOT NULL;kind TEXT NOT NULL;at INTEGER NOT NULL;"
       "text TEXT;source TEXT NOT NULL DEFAULT 'user';created_at INTEGER NOT NULL;end_at INTEGER;category TEXT;"
       "note TEXT;people TEXT;icon TEXT;imported_as TEXT"},
      {"renders",
       "clip_id INTEGER PK;status TEXT NOT NULL DEFAULT 'waiting';file_path TEXT;error TEXT;revision INTEGER;"
       "handed_out INTEGER NOT NULL DEFAULT 0;made_of TEXT;file_ext TEXT;encoding TEXT;make INTEGER"},
      {"vod_annotations",
       "vod_id INTEGER PK;cast_members TEXT NOT NULL;activity TEXT NOT NULL;produced TEXT;"
       "imported_at INTEGER NOT NULL;povs TEXT;contexts TEXT"},
      {"vod_ids", "next INTEGER NOT NULL"},
      {"clip_ids", "next INTEGER NOT NULL"},
      {"change_counts", "name TEXT NOT NULL PK;changed INTEGER NOT NULL"},
  };
  for (const Table& t : tables) EXPECT_EQ(columns_of(db, t.name), t.columns) << t.name;

  // Every key cascades, so deleting a VOD also takes its segments, chat, stretches, annotations,
  // items, marks and whole clip, and with that clip its bar and its render.
  EXPECT_EQ(db.dump("SELECT m.name, f.\"from\", f.\"table\", f.\"to\", f.on_delete FROM sqlite_master AS m, "
                    "pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table' ORDER BY m.name, f.\"from\""),
            "chat|vod_id|vods|id|CASCADE;clips|bar_of|clips|id|CASCADE;clips|whole_of|vods|id|CASCADE;"
            "items|clip_id|clips|id|CASCADE;items|parent|items|id|CASCADE;items|vod_id|vods|id|CASCADE;"
            "marks|clip_id|clips|id|CASCADE;marks|vod_id|vods|id|CASCADE;renders|clip_id|clips|id|CASCADE;"
            "segments|vod_id|vods|id|CASCADE;stretches|vod_id|vods|id|CASCADE;vod_annotations|vod_id|vods|id|CASCADE");
  EXPECT_EQ(db.dump("SELECT name FROM pragma_index_info('sqlite_autoindex_vods_1') ORDER BY seqno"),
            "platform;platform_id");
  EXPECT_EQ(db.dump("SELECT * FROM vod_ids"), "1");
  EXPECT_EQ(db.dump("SELECT * FROM clip_ids"), "1");
  // The three rows must exist from the start, because the triggers only update them and would
  // otherwise count nothing.
  EXPECT_EQ(db.dump("SELECT * FROM change_counts ORDER BY name"), "chat|0;order|0;segments|0");
}

// Covers the conversion alone: 2.25 s becomes 2.25 * 705600000 = 1587600000. Input that is not a
// list of number pairs gives an empty list instead of an error, whether by a triple, a text, a
// boolean or trailing characters. Values too large for 64 bits stop at the limits, and the pair is
// kept although its start is then above its end.
TEST(Migrations, StruckSecondsBecomeFlicksPairs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"[[1.5,2]]", "[[1058400000,1411200000]]"},
      {"[[0, 1], [2.25, 3]]", "[[0,705600000],[1587600000,2116800000]]"},
      {"[]", "[]"},
      {"[[0,1,2]]", "[]"},
      {"[[1]]", "[]"},
      {"not json", "[]"},
      {"[[1,2]] x", "[]"},
      {"{\"a\": 1}", "[]"},
      {"[[1,\"2\"]]", "[]"},
      {"[[true,2]]", "[]"},
      {"[1,2]", "[]"},
      {"[[1e300,-1e300]]", "[[9223372036854775807,-9223372036854775808]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::struck_seconds_to_flicks(c.in), c.out) << c.in;
}

// FLICKS is a placeholder in the migration texts. migration_text returns it as written, while
// migrations_between puts in the number, so only the joined text is ready to run.
TEST(Migrations, FlicksWordIsReplacedInTheJoinedText) {
  const std::string all = db::migrations_between(0, db::migration_count);
  EXPECT_EQ(all.find("FLICKS"), std::string::npos);
  EXPECT_NE(all.find("round(p.start * 705600000)"), std::string::npos);
  EXPECT_NE(db::migration_text(22).find("FLICKS"), std::string::npos);
  // The lower bound is exclusive and the upper inclusive: from 43 to 44 is migration 44 alone.
  EXPECT_EQ(db::migrations_between(43, 44), db::migration_text(44));
}

}  // namespace
}  // namespace larkspool
