/*
 * Tests inserting, hiding and renaming clips on a VOD's bar, and above all which of these raise
 * the owner's revision. The fixture gives each test a 60 second VOD whose whole clip owns the bar.
 * Results are read back as revisions and as text dumps of the tables, so an unwanted write shows
 * up too.
 */
#include "core/clips/bars.h"

#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Bars : public ClipStore {
protected:
  int64_t vod = 0, owner = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V", 60.0);
    owner = whole_clip(vod);
  }
  // Passes no expected revision, so the insert works whatever revision the owner has reached.
  int64_t shown_clip(double start = 10, double end = 20) {
    return insert_shown_range_clip(lib, "c", owner, start, end, vod, std::nullopt, clock);
  }
};

TEST_F(Bars, ShownClipsChangeTheOwnerHiddenOnesDoNot) {
  int64_t shown = shown_clip();
  EXPECT_EQ(revision(owner), 1);
  int64_t hidden = insert_range_clip(lib, "h", owner, false, 1, 2, vod, clock);
  EXPECT_EQ(revision(owner), 1);
  EXPECT_EQ(dump("SELECT id, bar_position, shown FROM clips WHERE bar_of IS NOT NULL ORDER BY id"),
            std::to_string(shown) + "|1|1|\n" + std::to_string(hidden) + "|2|0|\n");
  // In a dump a NULL prints as ~ and empty text as nothing: the piece has an empty title, not the
  // clip's "c", no struck ranges and no parent.
  EXPECT_EQ(
      dump("SELECT vod_id, start, end, title, struck, parent FROM items WHERE clip_id = " + std::to_string(shown)),
      std::to_string(vod) + "|" + std::to_string(10 * F) + "|" + std::to_string(20 * F) + "||[]|~|\n");
  // The bar listing includes the hidden clip, hence two entries.
  auto bar = vod_bar_clips(lib, vod);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_TRUE(bar[0].plain);

  // A stale or gone owner: nothing is added.
  std::string before = tables();
  // The owner stands at revision 1 after the shown insert, so an expected revision of 0 is stale.
  EXPECT_EQ(error_of([&] { insert_shown_range_clip(lib, "c", owner, 1, 2, vod, 0, clock); }),
            "That clip has changed since (revision 1, not 0).");
  EXPECT_EQ(error_of([&] { insert_shown_range_clip(lib, "c", 999, 1, 2, vod, std::nullopt, clock); }),
            "That clip is gone.");
  EXPECT_EQ(tables(), before);
}

TEST_F(Bars, RangeClipTakesTheVodsMarksInItsRange) {
  auto mark = [&](const std::string& kind, double at) {
    MarkToInsert m{vod, kind, flicks_from_seconds(at), kind, {}};
    // Set on the source marks so that the ~ in the dump below proves the copies do not carry it.
    m.fields.imported_as = "x";
    insert_mark_row(lib, owner, m, clock);
  };
  // The clip covers 10 to 20 s, start included and end not. The marks at 10 and 15 are copied; the
  // cut at 12 is dropped for its kind, and those at 20 and 9.99 for their times.
  mark("chapter", 10);
  mark("highlight", 15);
  mark("cut", 12);
  mark("chapter", 20);
  mark("highlight", 9.99);
  int64_t clip = shown_clip();
  EXPECT_EQ(dump("SELECT kind, at, imported_as FROM marks WHERE clip_id = " + std::to_string(clip) + " ORDER BY at"),
            "chapter|" + std::to_string(10 * F) + "|~|\nhighlight|" + std::to_string(15 * F) + "|~|\n");
}

TEST_F(Bars, HidingIsAChangeOfTheOwner) {
  int64_t clip = shown_clip();
  int64_t own = revision(clip), before_owner = revision(owner);
  hide_clip(lib, clip);
  // Hiding a clip that is already hidden still counts as a change of the owner, which is why its
  // revision goes up by 2.
  hide_clip(lib, clip);
  EXPECT_EQ(one("SELECT shown FROM clips WHERE id = ?1", clip), 0);
  EXPECT_EQ(revision(owner), before_owner + 2);
  EXPECT_EQ(revision(clip), own);

  std::string before = tables();
  hide_clip(lib, owner);  // not on a bar
  hide_clip(lib, 999);
  EXPECT_EQ(tables(), before);
}

TEST_F(Bars, RenamingAShownClipRaisesItsOwnerToo) {
  int64_t clip = shown_clip();
  int64_t hidden = insert_range_clip(lib, "h", owner, false, 1, 2, vod, clock);
  // Read after both inserts, since the shown one has already raised it. Renaming the shown clip
  // then adds 1, and renaming the hidden one adds nothing.
  int64_t before_owner = revision(owner);
  rename_clip_txn(lib, clip, "Shown");
  EXPECT_EQ(revision(clip), 1);
  EXPECT_EQ(revision(owner), before_owner + 1);
  rename_clip_txn(lib, hidden, "Hidden");
  EXPECT_EQ(revision(hidden), 1);
  EXPECT_EQ(revision(owner), before_owner + 1);
  EXPECT_EQ(get_clip(lib, clip)->title, "Shown");
  EXPECT_EQ(error_of([&] { rename_clip_txn(lib, 999, "x"); }), "That clip is gone.");
}

}  // namespace
}  // namespace larkspool::clip_tests
