/*
 * Checks reading, adding, moving, editing and deleting marks, both on a VOD's whole clip and on an
 * edit. Times go in as seconds and are stored as whole flicks, 705,600,000 to the second, so raw
 * rows are compared with those integers. Calls that change something raise the revision of the
 * clip that holds the mark. Refused calls are checked against a dump of the tables taken before
 * them.
 */
#include "core/clips/mark_changes.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/vod_marks.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Marks : public ClipStore {
protected:
  int64_t vod = 0, whole = 0, edit = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V", 60.0);
    whole = whole_clip(vod);
    edit = insert_clip(lib, "Edit", std::nullopt, clock);
  }
  // Takes the time in flicks and leaves the clip's revision as it was, so tests can count from 0
  // after using it.
  int64_t mark_on(int64_t clip, const char* kind, int64_t at, const char* text = "t") {
    return insert_mark_row(lib, clip, MarkToInsert{vod, kind, at, std::string(text), {}}, clock);
  }
  // One row as text: a bar after each column, ~ for NULL and a line break at the end.
  std::string row(int64_t mark) {
    return dump("SELECT clip_id, vod_id, kind, at, text, source FROM marks WHERE id = " + std::to_string(mark));
  }
};

TEST_F(Marks, AVodsMarksRoundTrip) {
  MarkToInsert imported{vod, "chapter", 2 * F, "Intro", {}};
  // Fills many fields at once, so that one lost while storing, reading or restoring shows up in
  // the comparisons.
  imported.fields = MarkFields{4.5, "talk", "a note", "annotations", {"Ann", "Bo"}, "mic", "ch-1"};
  insert_mark_row(lib, whole, imported, clock);
  // Evaluated from the left, F * 3 / 2 is 1,058,400,000 flicks, or 1.5 s. With 3 / 2 worked out
  // first, integer division would make it 1 s. The marks are inserted out of time order on
  // purpose, the latest one first.
  int64_t second = mark_on(whole, "cut", F * 3 / 2);
  int64_t first = mark_on(whole, "highlight", F * 3 / 2, "same time");
  auto marks = vod_marks(lib, vod);
  ASSERT_EQ(marks.size(), 3u);
  // Equal times go by id.
  EXPECT_EQ(std::vector<int64_t>({marks[0].id, marks[1].id}), std::vector<int64_t>({second, first}));
  EXPECT_EQ(marks[0].at, 1.5);
  EXPECT_EQ(marks[2].fields, imported.fields);

  std::vector<KeptMark> kept;
  for (const auto& m : marks) kept.push_back(kept_mark(m));
  int64_t rev = revision(whole);
  // This variant replaces the whole set: the content is equal afterwards, but no mark keeps its
  // old id. The revision still rises by one for the call, not once per mark.
  vod_marks_restore_txn(lib, vod, kept, clock);
  auto back = vod_marks(lib, vod);
  ASSERT_EQ(back.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(kept_mark(back[k]), kept[k]);
    EXPECT_EQ(back[k].vod_id, vod);
    for (const auto& m : marks) EXPECT_NE(back[k].id, m.id);
  }
  EXPECT_EQ(revision(whole), rev + 1);

  vod_marks_restore_txn(lib, vod, {}, clock);
  EXPECT_TRUE(vod_marks(lib, vod).empty());
  EXPECT_EQ(revision(whole), rev + 2);

  int64_t unlisted = TestLibrary::add_vod({});
  // Reading a VOD that has no whole clip gives an empty list, while restoring to it is an error,
  // even with an empty list of marks as in the last check.
  EXPECT_TRUE(vod_marks(lib, unlisted).empty());
  EXPECT_EQ(error_of([&] { vod_marks_restore_txn(lib, unlisted, kept, clock); }), "That VOD is gone.");
  EXPECT_EQ(error_of([&] { vod_marks_restore_txn(lib, 999, {}, clock); }), "That VOD is gone.");
}

TEST_F(Marks, MovingMarksOfAnEdit) {
  int64_t mark = mark_on(edit, "chapter", 0, "keep me");
  int64_t other = add_vod("Other");
  // A move may change the VOD as well as the time. 12.5 s becomes 12.5 * 705,600,000 =
  // 8,820,000,000 flicks; the kind, the text and the owning clip stay.
  move_mark_txn(lib, edit, std::nullopt, mark, other, 12.5);
  EXPECT_EQ(row(mark), std::to_string(edit) + "|" + std::to_string(other) + "|chapter|8820000000|keep me|user|\n");
  EXPECT_EQ(revision(edit), 1);

  std::string before = tables();
  EXPECT_EQ(error_of([&] { move_mark_txn(lib, edit, std::nullopt, 999, vod, 1); }), "That mark is gone.");
  // The move above brought the edit to revision 1, so an expected 0 is out of date.
  EXPECT_TRUE(error_of([&] { move_mark_txn(lib, edit, 0, mark, vod, 1); }).starts_with("That clip has changed since"));
  EXPECT_EQ(error_of([&] { move_mark_txn(lib, 999, std::nullopt, mark, vod, 1); }), "That clip is gone.");
  EXPECT_EQ(tables(), before);
}

TEST_F(Marks, AddingMarks) {
  int64_t added = add_mark_txn(lib, edit, vod, "cut", std::nullopt, 0.5, clock);
  EXPECT_EQ(row(added), std::to_string(edit) + "|" + std::to_string(vod) + "|cut|352800000|~|user|\n");
  EXPECT_EQ(revision(edit), 1);
  // A clip on the edit's bar counts its own revision. The edit goes from 1 to 2 over this insert
  // and the mark added to the bar clip together.
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  add_mark_txn(lib, bar, vod, "chapter", "c", 1, clock);
  EXPECT_EQ(revision(bar), 1);
  EXPECT_EQ(revision(edit), 2);
  std::string before = tables();
  EXPECT_EQ(error_of([&] { add_mark_txn(lib, 999, vod, "cut", std::nullopt, 1, clock); }), "That clip is gone.");
  EXPECT_EQ(tables(), before);

  // The mark lands on the VOD's whole clip. What comes back is the mark as stored, so its time may
  // differ slightly from the one passed in.
  auto user = insert_user_mark(lib, vod, "highlight", "h", 1.5, clock);
  EXPECT_EQ(row(user.id), std::to_string(whole) + "|" + std::to_string(vod) + "|highlight|1058400000|h|user|\n");
  EXPECT_EQ(user.at, 1.5);
  EXPECT_EQ(user.fields, MarkFields{});
  EXPECT_EQ(revision(whole), 1);
  // 5e-10 s is about 0.35 of a flick and rounds to 0. A third of a second is exactly 235,200,000
  // flicks.
  EXPECT_EQ(insert_user_mark(lib, vod, "cut", std::nullopt, 5e-10, clock).at, 0.0);  // on the flick grid
  EXPECT_EQ(insert_user_mark(lib, vod, "cut", std::nullopt, 1.0 / 3, clock).at, seconds_from_flicks(235'200'000));
  EXPECT_EQ(error_of([&] { insert_user_mark(lib, TestLibrary::add_vod({}), "cut", std::nullopt, 1, clock); }),
            "That VOD is gone.");
}

TEST_F(Marks, ChangingTextAndTime) {
  MarkToInsert imported{vod, "chapter", 2 * F, "Intro", {}};
  imported.fields.source = "annotations";
  int64_t mark = insert_mark_row(lib, whole, imported, clock);
  // Editing an imported mark makes it the user's: source turns from annotations to user along with
  // the new text.
  EXPECT_TRUE(set_mark_text_txn(lib, mark, "Mine"));
  EXPECT_EQ(row(mark), std::to_string(whole) + "|" + std::to_string(vod) + "|chapter|1411200000|Mine|user|\n");
  EXPECT_TRUE(set_mark_text_txn(lib, mark, std::nullopt));
  EXPECT_EQ(text_of("SELECT text FROM marks WHERE id = ?1", mark), "NULL");
  EXPECT_EQ(revision(whole), 2);
  // A missing mark gives false rather than an error, and no revision moves.
  EXPECT_FALSE(set_mark_text_txn(lib, 999, "x"));
  EXPECT_EQ(revision(whole), 2);

  // Put back by hand, so that the row below shows the time change turning the source to user by
  // itself.
  lib.prepare("UPDATE marks SET source = 'annotations' WHERE id = ?1").bind(1, mark).run();
  update_mark_time(lib, whole, std::nullopt, mark, 3);
  EXPECT_EQ(row(mark), std::to_string(whole) + "|" + std::to_string(vod) + "|chapter|2116800000|~|user|\n");
  EXPECT_EQ(revision(whole), 3);
}

TEST_F(Marks, DocumentsAndDeleting) {
  int64_t on_vod = mark_on(whole, "cut", 0);
  int64_t on_edit = mark_on(edit, "cut", 0);
  // Both marks name the same VOD, so the answer has to come from the clip that holds them. A whole
  // clip is reported as its VOD, with the VOD's id and not the clip's.
  EXPECT_EQ(mark_clip(lib, on_vod), (Doc{Doc::Kind::vod, vod}));
  EXPECT_EQ(mark_clip(lib, on_edit), (Doc{Doc::Kind::edit, edit}));

  delete_mark_txn(lib, on_vod);
  delete_mark_txn(lib, on_edit);
  EXPECT_EQ(revision(whole), 1);
  EXPECT_EQ(revision(edit), 1);
  EXPECT_FALSE(mark_clip(lib, on_vod));
  std::string before = tables();
  // Deleting a mark that is already gone is no error and changes nothing, the revision included.
  delete_mark_txn(lib, on_vod);
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace larkspool::clip_tests
