/*
 * Checks that restoring a VOD's marks to a wanted list leaves matching rows in place and rewrites
 * the rest. Each case inserts the marks of now, restores want, then compares the marks read back,
 * the number of surviving row ids and the revision of the whole clip.
 */
#include "core/clips/mark_restore.h"

#include <set>

#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class MarkRestore : public ClipStore {};

// The text must not be null, since a std::string is built from it.
KeptMark kept(const char* kind, double at, const char* text) { return KeptMark{kind, at, std::string(text), {}}; }

TEST_F(MarkRestore, TheMarksReadBackAsTheListAndOnlyTheOnesThatDifferAreWritten) {
  const KeptMark a = kept("cut", 1, "a"), b = kept("chapter", 2, "b"), c = kept("cut", 3, "c");
  KeptMark b_text = b, b_moved = b, b_noted = b;
  b_text.text = "B";
  b_moved.at = 2.5;
  b_noted.fields.people = {"Ann"};
  const KeptMark x = kept("cut", 5, "x"), y = kept("highlight", 5, "y"), z = kept("cut", 5, "z");
  // Order among marks of one time depends on ids, which limits what can be kept. Turning {x, y}
  // into {y, x} keeps y and inserts x anew with a higher id, so 1 row stays. Going from {x, z} to
  // {x, y, z} keeps x, but z has to be written again after the new y.
  struct Case {
    const char* what;
    std::vector<KeptMark> now, want;
    size_t rows_kept;  // of `now`, keeping their ids
  } cases[] = {
      {"nothing differs", {a, b, c}, {a, b, c}, 3},
      {"one removed", {a, b, c}, {a, c}, 2},
      {"one back", {a, c}, {a, b, c}, 2},
      {"text changed", {a, b, c}, {a, b_text, c}, 2},
      {"moved", {a, b, c}, {a, b_moved, c}, 2},
      {"people changed", {a, b, c}, {a, b_noted, c}, 2},
      {"all gone", {a, b, c}, {}, 0},
      {"from none", {}, {a, b}, 0},
      // Marks of one time read back by id: the new ones come after the kept ones.
      {"one time, order turned", {x, y}, {y, x}, 1},
      {"one time, one between", {x, z}, {x, y, z}, 1},
      {"one time, the first gone", {x, y, z}, {y, z}, 2},
      {"twins, one gone", {c, x, x}, {c, x}, 2},
  };
  for (const Case& cs : cases) {
    int64_t vod = add_vod(cs.what);
    int64_t whole = whole_clip(vod);
    std::set<int64_t> ids;
    for (const KeptMark& m : cs.now)
      ids.insert(
          insert_mark_row(lib, whole, MarkToInsert{vod, m.kind, flicks_from_seconds(m.at), m.text, m.fields}, clock));
    // Read after the inserts, so the comparison below measures the restore alone.
    int64_t rev = revision(whole);
    vod_marks_restore_changed_txn(lib, vod, cs.want, clock);
    std::vector<KeptMark> back;
    size_t same_rows = 0;
    for (const VodMark& m : vod_marks(lib, vod)) {
      back.push_back(kept_mark(m));
      EXPECT_EQ(m.vod_id, vod) << cs.what;
      same_rows += ids.count(m.id);
    }
    EXPECT_EQ(back, cs.want) << cs.what;
    EXPECT_EQ(same_rows, cs.rows_kept) << cs.what;
    // One step for each restore, however many rows it wrote, and also when nothing differed.
    EXPECT_EQ(revision(whole), rev + 1) << cs.what;
  }
  // The base version makes a VOD without a whole clip. Marks need that clip to hang on, so the
  // restore reports the VOD as gone.
  int64_t unlisted = TestLibrary::add_vod({});
  EXPECT_EQ(error_of([&] { vod_marks_restore_changed_txn(lib, unlisted, std::vector<KeptMark>{a}, clock); }),
            "That VOD is gone.");
}

}  // namespace
}  // namespace larkspool::clip_tests
