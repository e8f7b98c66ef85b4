/*
 * Tests moving a piece from one VOD to another, and the queries needed around it: which pieces use
 * a VOD, how many there are, and whether the VOD is gone. The main case follows the steps of a VOD
 * removal. It reads the piece, shifts its times to fit a shorter copy, repoints it under the
 * revision it saw, and then shows that the same revision is refused a second time.
 */
#include "core/clips/repoint.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Repoint : public ClipStore {
protected:
  int64_t vod = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("Going", 60.0);
  }
  std::vector<int64_t> ids(const std::vector<PieceRow>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  }
};

TEST_F(Repoint, PiecesUsingAVodLeaveOutItsOwnClips) {
  int64_t shown = insert_clip(lib, "On its bar", whole_clip(vod), clock);
  int64_t hidden = insert_clip(lib, "Hidden", whole_clip(vod), clock);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, hidden).run();
  insert_root_piece(lib, shown, vod, 0, F, "", {});
  insert_root_piece(lib, hidden, vod, 0, F, "", {});
  int64_t first = insert_clip(lib, "First", std::nullopt, clock);
  int64_t second = insert_clip(lib, "Second", std::nullopt, clock);
  // The second edit gets its piece before the first one does, so the order expected below can't be
  // the order of insertion.
  int64_t b2 = insert_root_piece(lib, second, vod, 0, F, "", {});
  int64_t a1 = insert_root_piece(lib, first, vod, 0, F, "", {});
  int64_t a2 = insert_root_piece(lib, first, vod, F, 2 * F, "", {});
  // A clip on an edit's bar is listed; the ones left out are those on the VOD's own bar, shown or
  // hidden.
  int64_t on_edit_bar = insert_root_piece(lib, insert_clip(lib, "Bar", second, clock), vod, 0, F, "", {});
  insert_root_piece(lib, first, add_vod("Other"), 0, F, "", {});
  EXPECT_EQ(ids(pieces_using_vod(lib, vod)), (std::vector<int64_t>{a1, a2, b2, on_edit_bar}));
  // Four listed pieces, the two on the VOD's own bar and the one in its whole clip make 7.
  EXPECT_EQ(vod_piece_count(lib, vod), 7);  // its own clips count here
  EXPECT_EQ(vod_piece_count(lib, 999), 0);

  EXPECT_EQ(query_piece_row(lib, "SELECT " + std::string(PIECE_COLUMNS) + " FROM items WHERE id = ?1", a2)->start, F);
  EXPECT_FALSE(query_piece_row(lib, "SELECT " + std::string(PIECE_COLUMNS) + " FROM items WHERE id = ?1", 999));
  // A struck list that can't be read counts as empty, and the piece is still listed.
  lib.prepare("UPDATE items SET struck = 'not json' WHERE id = ?1").bind(1, a1).run();
  EXPECT_TRUE(pieces_using_vod(lib, vod).at(0).struck.empty());
}

TEST_F(Repoint, RepointPieceKeepsItsFootage) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t piece = insert_root_piece(lib, edit, vod, 10 * F, 25 * F, "P", {{12 * F, 13 * F}});
  int64_t copy = add_vod("Copy", 15.0);
  // As the VOD removal calls it: struck moved by the piece's start, origin grown by it.
  auto row = *get_piece(lib, piece);
  std::vector<FlickPair> moved;
  // With a start of 10 seconds, the struck 12 to 13 becomes 2 to 3 in the copy's time.
  for (auto [s, e] : row.struck) moved.emplace_back(s - row.start, e - row.start);
  int64_t seen = revision(edit);
  // The end is passed in the old VOD's time with the shift beside it, while the struck ranges are
  // already shifted. The piece comes out as 10 - 10 = 0 to 25 - 10 = 15 seconds. A missing origin
  // counts as 0, so the new one is 10 seconds.
  repoint_piece(lib, edit, seen, piece, copy, *row.end, row.start, moved, row.origin.value_or(0) + row.start);
  auto now = *get_piece(lib, piece);
  EXPECT_EQ(now.vod_id, copy);
  EXPECT_EQ(now.start, 0);
  EXPECT_EQ(now.end, 15 * F);
  EXPECT_EQ(now.struck, (std::vector<FlickPair>{{2 * F, 3 * F}}));
  EXPECT_EQ(now.origin, 10 * F);
  EXPECT_EQ(revision(edit), seen + 1);
  EXPECT_EQ(pieces_of(vod), 1);   // its whole clip's only
  EXPECT_EQ(pieces_of(copy), 2);  // its whole clip's and the piece

  std::string before = tables();
  try {
    // seen was used up by the call above, so this one is stale and must not touch any table.
    repoint_piece(lib, edit, seen, piece, vod, 15 * F, 0, {}, 10 * F);
    ADD_FAILURE() << "an outdated revision was taken";
  } catch (const Error& e) {
    ASSERT_TRUE(e.has<Stale>());
    EXPECT_EQ(e.find<Stale>()->now, seen + 1);
  }
  EXPECT_EQ(tables(), before);
  // The piece exists, but the clip is checked first.
  EXPECT_EQ(error_of([&] { repoint_piece(lib, 999, std::nullopt, piece, vod, 1, 0, {}, 0); }), "That clip is gone.");
}

TEST_F(Repoint, GoneVods) {
  EXPECT_FALSE(vod_is_gone(lib, vod));
  lib.prepare("UPDATE vods SET gone = 1 WHERE id = ?1").bind(1, vod).run();
  EXPECT_TRUE(vod_is_gone(lib, vod));
  // An unknown id is not reported as gone.
  EXPECT_FALSE(vod_is_gone(lib, 999));
}

}  // namespace
}  // namespace larkspool::clip_tests
