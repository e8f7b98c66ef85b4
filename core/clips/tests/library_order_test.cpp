/*
 * Checks the order of the library, in which VODs and edits share the position column of the clips
 * table. A VOD takes part through its whole clip, so a Vod entry carries the VOD's id while the
 * position sits on another row. set_library_order writes the positions and library_order reads
 * them back. The last test covers titles and the revision number that guards them.
 */
#include "core/clips/library_order.h"

#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

using K = LibraryItem::Kind;

class LibraryOrder : public ClipStore {
protected:
  int64_t position(int64_t clip) { return one("SELECT position FROM clips WHERE id = ?1", clip); }
  // Writes the column directly, because set_library_order numbers its entries one after another
  // and so can't produce a tie.
  void place(int64_t clip, int64_t at) {
    lib.prepare("UPDATE clips SET position = ?2 WHERE id = ?1").bind_all(clip, at).run();
  }
};

TEST_F(LibraryOrder, NewOrderNumbersTheListedEntries) {
  int64_t v3 = add_vod("Three"), v5 = add_vod("Five");
  int64_t e12 = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t untouched = insert_clip(lib, "Other", std::nullopt, clock);
  int64_t kept = position(untouched);
  // Each entry gets its index in the list: 0, 1 and 2 here. No clip has the id 999, and that entry
  // is passed over without an error.
  set_library_order(lib, {{K::Edit, e12}, {K::Vod, v3}, {K::Vod, v5}, {K::Edit, 999}});
  EXPECT_EQ(position(e12), 0);
  EXPECT_EQ(position(whole_clip(v3)), 1);
  EXPECT_EQ(position(whole_clip(v5)), 2);
  EXPECT_EQ(position(untouched), kept);
  // The edit left out of the list keeps the position it was created with, which still sorts it
  // ahead of the entry numbered 0.
  EXPECT_EQ(library_order(lib),
            (std::vector<LibraryItem>{{K::Edit, untouched}, {K::Edit, e12}, {K::Vod, v3}, {K::Vod, v5}}));

  // An edit entry naming a whole clip changes nothing.
  std::string before = tables();
  set_library_order(lib, {{K::Edit, whole_clip(v5)}});
  EXPECT_EQ(tables(), before);
}

TEST_F(LibraryOrder, TiesListVodsFirstThenHigherIds) {
  int64_t a = add_vod("A"), b = add_vod("B");
  int64_t e1 = insert_clip(lib, "E1", std::nullopt, clock), e2 = insert_clip(lib, "E2", std::nullopt, clock);
  for (int64_t c : {whole_clip(a), whole_clip(b), e1, e2}) place(c, 4);
  EXPECT_EQ(library_order(lib), (std::vector<LibraryItem>{{K::Vod, b}, {K::Vod, a}, {K::Edit, e2}, {K::Edit, e1}}));
}

TEST_F(LibraryOrder, RenameRaisesTheRevision) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  // An empty title is accepted and stored as it is. This call takes no expected revision but still
  // raises the number, from 0 to 1.
  rename_edit_txn(lib, edit, "");
  EXPECT_EQ(revision(edit), 1);
  EXPECT_EQ(text_of("SELECT title FROM clips WHERE id = ?1", edit), "");
  set_clip_title(lib, edit, 1, "Two");
  // The call before named revision 1, matched, and raised it to 2. Naming 1 again is now out of
  // date, so it is refused and the title stays "Two".
  EXPECT_EQ(error_of([&] { set_clip_title(lib, edit, 1, "Three"); }),
            "That clip has changed since (revision 2, not 1).");
  EXPECT_EQ(error_of([&] { rename_edit_txn(lib, 999, "x"); }), "That clip is gone.");
  EXPECT_EQ(text_of("SELECT title FROM clips WHERE id = ?1", edit), "Two");
}

}  // namespace
}  // namespace larkspool::clip_tests
