// What the constraints and triggers of the current schema guarantee to the rest of the program.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/db/open.h"
#include "core/db/tests/raw_db.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::RawDb;
using testing::TempDir;

// The id is the larger of vod_ids.next and the table's highest id plus one (1 when the table is
// empty). The table alone would repeat an id: with vods 1 and 2, deleting 2 makes its highest plus
// one 2 again.
const char* const new_vod =
    "INSERT INTO vods (id, platform, platform_id, url, title, status, added_at) VALUES "
    "((SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM vods)) FROM vod_ids), ?1, ?2, 'https://x/', ?3, "
    "'queued', 1000)";
const char* const new_clip =
    "INSERT INTO clips (id, title, created_at, position, bar_of, bar_position, whole_of) VALUES "
    "((SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), ?1, 1000, ?2, ?3, ?4, ?5)";

// Each test gets a fresh library in its own folder. The helpers insert the smallest valid rows and
// return their ids; db borrows lib, so it must stay declared after it.
class SchemaRows : public ::testing::Test {
protected:
  TempDir tmp;
  Library lib = open_library(LibraryFolders{tmp.path(), tmp.path(), std::nullopt});
  RawDb db{lib};

  int64_t add_vod(const std::string& platform_id, const std::string& title = "t") {
    db.run(new_vod, "youtube", platform_id, title);
    // SQLite keeps this value per connection, so it has to be asked on the same one, before
    // another insert.
    return db.i64("SELECT last_insert_rowid()");
  }
  int64_t add_clip(const std::string& title, std::optional<int64_t> position, std::optional<int64_t> bar_of,
                   std::optional<int64_t> whole_of) {
    std::optional<int64_t> bar_position;
    // A bar takes place 0 under its clip; for other clips bar_of and bar_position are both NULL.
    if (bar_of) bar_position = 0;
    db.run(new_clip, title, position, bar_of, bar_position, whole_of);
    return db.i64("SELECT last_insert_rowid()");
  }
  // The VOD decides the kind: with one the item is a piece, without one a group. Every item gets
  // position 0, so tests that list items order them by id.
  int64_t add_item(int64_t clip, std::optional<int64_t> vod, std::optional<int64_t> parent = std::nullopt) {
    db.run("INSERT INTO items (clip_id, parent, position, kind, vod_id, start) VALUES (?1, ?2, 0, ?3, ?4, 0)", clip,
           parent, vod ? "piece" : "group", vod);
    return db.i64("SELECT last_insert_rowid()");
  }
  int64_t pieces(int64_t vod) { return db.i64("SELECT pieces FROM vods WHERE id = " + std::to_string(vod)); }
};

// Sets up two VODs and three clips: the whole of the deleted VOD, a bar of that whole, and an edit
// that mixes both VODs. The first two must vanish with the VOD, while the edit stays and loses
// only what came from it.
TEST_F(SchemaRows, DeletingAVodRemovesEverythingOfItAndItsWords) {
  const int64_t keep = add_vod("keep");
  const int64_t gone = add_vod("gone");
  db.run(
      "INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, 0, 1, 'zebra crossing', '[]'), "
      "(?2, 0, 1, 'kept words', '[]')",
      gone, keep);
  db.run("INSERT INTO chat (vod_id, time, author, text, parts) VALUES (?1, 0, 'Ann', 'giraffe hello', '[]')", gone);
  db.run("INSERT INTO stretches (vod_id, start, status) VALUES (?1, 0, 'done')", gone);
  db.run("INSERT INTO vod_annotations (vod_id, cast_members, activity, imported_at) VALUES (?1, '[]', '[]', 1)", gone);
  const int64_t whole = add_clip("whole", 0, std::nullopt, gone);
  const int64_t bar = add_clip("bar", std::nullopt, whole, std::nullopt);
  const int64_t edit = add_clip("edit", 1, std::nullopt, std::nullopt);
  add_item(whole, gone);
  add_item(bar, gone);
  const int64_t group = add_item(edit, std::nullopt);
  add_item(edit, gone, group);
  add_item(edit, keep);
  // The second mark sits on the edit, which survives, so it can only go by its vod_id and not
  // along with its clip.
  db.run(
      "INSERT INTO marks (clip_id, vod_id, kind, at, created_at) VALUES (?1, ?2, 'note', 0, 1), (?3, ?2, 'note', 0, 1)",
      whole, gone, edit);
  db.run("INSERT INTO renders (clip_id) VALUES (?1), (?2), (?3)", whole, bar, edit);
  // One piece each in the whole, the bar and the edit's group make 3; the group itself has no VOD
  // and isn't counted.
  ASSERT_EQ(pieces(gone), 3);

  db.run("DELETE FROM vods WHERE id = ?1", gone);
  for (const char* table : {"segments", "chat", "stretches", "vod_annotations", "items", "marks"})
    EXPECT_EQ(db.i64(std::string("SELECT count(*) FROM ") + table + " WHERE vod_id = " + std::to_string(gone)), 0)
        << table;
  EXPECT_EQ(db.dump("SELECT id FROM clips ORDER BY id"), std::to_string(edit));
  EXPECT_EQ(db.dump("SELECT clip_id FROM renders"), std::to_string(edit));
  // The group stays even though its only piece is gone.
  EXPECT_EQ(db.dump("SELECT kind, vod_id FROM items ORDER BY id"), "group|NULL;piece|" + std::to_string(keep));
  // Words live in an index apart from the rows, so the empty tables above don't prove they are
  // gone. The word of the kept VOD must still be found.
  EXPECT_EQ(db.i64("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'zebra'"), 0);
  EXPECT_EQ(db.i64("SELECT count(*) FROM chat_fts WHERE chat_fts MATCH 'giraffe'"), 0);
  EXPECT_EQ(db.i64("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'kept'"), 1);
  EXPECT_EQ(db.i64("SELECT count(*) FROM segments_vocab WHERE term = 'zebra'"), 0);
  EXPECT_EQ(pieces(keep), 1);
  // With rank 1, FTS5 also compares the index with an external content table; a mismatch fails the
  // insert and makes exec throw.
  EXPECT_NO_THROW(db.exec("INSERT INTO segments_fts (segments_fts, rank) VALUES ('integrity-check', 1)"));
  EXPECT_NO_THROW(db.exec("INSERT INTO chat_fts (chat_fts, rank) VALUES ('integrity-check', 1)"));
}

// Deletes the row with the highest id each time, the one case where counting from the table alone
// would give the id out again. The new id need only be greater, so gaps are allowed.
TEST_F(SchemaRows, IdsOfDeletedVodsAndClipsAreNeverGivenAgain) {
  add_vod("a");
  const int64_t last = add_vod("b");
  db.run("DELETE FROM vods WHERE id = ?1", last);
  EXPECT_GT(add_vod("c"), last);

  add_clip("x", 0, std::nullopt, std::nullopt);
  const int64_t last_clip = add_clip("y", 1, std::nullopt, std::nullopt);
  db.run("DELETE FROM clips WHERE id = ?1", last_clip);
  EXPECT_GT(add_clip("z", 1, std::nullopt, std::nullopt), last_clip);
}

TEST_F(SchemaRows, PiecesCountFollowsItems) {
  const int64_t a = add_vod("a"), b = add_vod("b");
  const int64_t edit = add_clip("edit", 0, std::nullopt, std::nullopt);
  const int64_t item = add_item(edit, a);
  EXPECT_EQ(pieces(a), 1);
  const int64_t group = add_item(edit, std::nullopt);
  EXPECT_EQ(pieces(a) + pieces(b), 1);
  // Moving a piece must change both counts, from 1 and 0 to 0 and 1.
  db.run("UPDATE items SET vod_id = ?1 WHERE id = ?2", b, item);
  EXPECT_EQ(pieces(a), 0);
  EXPECT_EQ(pieces(b), 1);
  db.run("UPDATE items SET vod_id = ?1, position = 3 WHERE id = ?2", b, item);  // same VOD: no change
  EXPECT_EQ(pieces(b), 1);
  // A group has a NULL vod_id, so its removal must leave the count at 1.
  db.run("DELETE FROM items WHERE id = ?1", group);
  EXPECT_EQ(pieces(b), 1);
  db.run("DELETE FROM items WHERE id = ?1", item);
  EXPECT_EQ(pieces(b), 0);
}

TEST_F(SchemaRows, UniquenessOfWholeClipsAndVodIdentities) {
  const int64_t v = add_vod("a");
  add_clip("whole", 0, std::nullopt, v);
  // Position 1 is free, so what fails is the second whole clip of the same VOD. The edits below
  // share a NULL whole_of and don't clash.
  EXPECT_THROW(add_clip("again", 1, std::nullopt, v), Error);
  add_clip("edit 1", 1, std::nullopt, std::nullopt);
  add_clip("edit 2", 2, std::nullopt, std::nullopt);
  // Every add_vod row has the same url, so a VOD's identity can't rest on that; here platform and
  // platform_id both repeat.
  EXPECT_THROW(add_vod("a"), Error);
  // Nothing here writes vod_order, so the schema fills it, and the refused insert left no entry
  // behind.
  EXPECT_EQ(db.dump("SELECT vod_id, position FROM vod_order"), std::to_string(v) + "|0");
}

}  // namespace
}  // namespace larkspool
