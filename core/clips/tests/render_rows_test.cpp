/*
 * Checks the writes to a clip's render row: status and error, the outcome of a cut, the handed-out
 * count and the reset after a new range. The fixture makes a 60 s VOD and a clip of its 10 to 20
 * s; the tests change that clip or an edit of their own and mostly compare the row as one string.
 * Refused calls are checked against a copy taken before them, so the copy must come after the
 * setup writes.
 */
#include "core/clips/render_rows.h"

#include <cmath>
#include <limits>

#include "core/clips/bars.h"
#include "core/clips/clip_range.h"
#include "core/clips/messages.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"
#include "core/paths/paths.h"

namespace larkspool::clip_tests {
namespace {

class RenderRows : public ClipStore {
protected:
  int64_t vod = 0, clip = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V", 60.0);
    clip = insert_range_clip(lib, "c", whole_clip(vod), true, 10, 20, vod, clock);
  }
  // Columns are joined with `|` and a null shows as `~`, so a null revision or make differs from
  // 0.
  std::string render(int64_t id) {
    return dump("SELECT status, file_ext, file_path, error, revision, make, handed_out FROM renders WHERE clip_id = " +
                std::to_string(id));
  }
  std::string file(int64_t id, int64_t make, const std::string& ext) {
    return path_text(clip_render_path(folders.storage, id, make, ext));
  }
  void set_row(const std::string& assignments) {
    lib.exec("UPDATE renders SET " + assignments + " WHERE clip_id = " + std::to_string(clip));
  }
};

TEST_F(RenderRows, StatusKeepsTheFileUnlessGivenAndAlwaysReplacesTheError) {
  std::string made = file(clip, 2, "mp4");
  // Extension and make are taken from the file's name: `-2.mp4` gives mp4 and make 2.
  set_render_status(lib, clip, ClipStatus::Ready, made, std::nullopt, 4);
  EXPECT_EQ(render(clip), "ready|mp4|" + made + "|~|4|2|0|\n");
  set_render_status(lib, clip, ClipStatus::Error, std::nullopt, "ffmpeg failed", std::nullopt);
  EXPECT_EQ(render(clip), "error|mp4|" + made + "|ffmpeg failed|4|2|0|\n");
  // Neither call gives an error, and that clears the old text; file, make and revision stay when
  // not given.
  set_render_status(lib, clip, ClipStatus::Cutting, std::nullopt, std::nullopt, std::nullopt);
  set_render_status(lib, clip, ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(render(clip), "waiting|mp4|" + made + "|~|4|2|0|\n");

  // The same name in another folder, or another clip's file, is refused before any write.
  std::string before = render(clip);
  // The name is right for this clip and make, so the folder alone is what gets it refused.
  std::string elsewhere = (dir.path() / (std::to_string(clip) + "-2.mp4")).string();
  EXPECT_EQ(error_of([&] { set_render_status(lib, clip, ClipStatus::Ready, elsewhere, std::nullopt, 5); }),
            elsewhere + " isn't where the library keeps it (" + made + ")");
  EXPECT_NE(
      error_of([&] { set_render_status(lib, clip, ClipStatus::Ready, file(clip + 1, 0, "mp4"), std::nullopt, 5); }),
      "(no error)");
  EXPECT_EQ(render(clip), before);

  set_render_status(lib, 999, ClipStatus::Ready, std::nullopt, std::nullopt, 1);  // no row: nothing, no error
}

TEST_F(RenderRows, CutOutcomeIsStoredOnlyForTheClipsRange) {
  // The old error must go and the old file must stay, since the first outcome brings no file.
  set_row("error = 'old', file_ext = 'mov', file_path = 'x', make = 1");
  EXPECT_TRUE(finish_clip_render(lib, clip, ClipStatus::Cutting, std::nullopt, 10, 20, std::nullopt));
  EXPECT_EQ(render(clip), "cutting|mov|x|~|~|1|0|\n");  // no file: extension, path and make stay

  std::string made = file(clip, 3, "mp4");
  EXPECT_TRUE(finish_clip_render(lib, clip, ClipStatus::Ready, made, 10, 20, std::nullopt));
  EXPECT_EQ(render(clip), "ready|mp4|" + made + "|~|~|3|0|\n");

  // The range moved while cutting: nothing is written.
  std::string before = render(clip);
  // The clip ends at 20 s, so a cut that ended at 21 is out of date, and the call answers false
  // instead of throwing.
  EXPECT_FALSE(finish_clip_render(lib, clip, ClipStatus::Error, std::nullopt, 10, 21, "late"));
  EXPECT_FALSE(finish_clip_render(lib, 999, ClipStatus::Ready, std::nullopt, 10, 20, std::nullopt));
  EXPECT_EQ(render(clip), before);

  // The dash has no number after it. The range matches, so this is an error, unlike the false
  // above, and the row stays as it was.
  std::string no_make = path_text(clips_folder(folders) / (std::to_string(clip) + "-.mp4"));
  EXPECT_TRUE(error_of([&] {
                finish_clip_render(lib, clip, ClipStatus::Ready, no_make, 10, 20, std::nullopt);
              }).starts_with(no_make + " isn't a make of clip " + std::to_string(clip)));
  EXPECT_EQ(render(clip), before);
}

TEST_F(RenderRows, CutRangeIsTheFirstTopLevelItemAlone) {
  // A later top-level piece with the cut's span does not make the cut the clip's.
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t first = insert_root_piece(lib, edit, vod, 0, 5 * F, "", {});
  int64_t second = insert_root_piece(lib, edit, vod, 10 * F, 20 * F, "", {});
  move_item(lib, edit, second, std::nullopt);
  ASSERT_EQ(one("SELECT position FROM items WHERE id = ?1", first), 0);
  // 10 to 20 s is the second piece's span; the first one plays 0 to 5 s and decides alone.
  EXPECT_FALSE(finish_clip_render(lib, edit, ClipStatus::Ready, std::nullopt, 10, 20, std::nullopt));
  EXPECT_TRUE(finish_clip_render(lib, edit, ClipStatus::Ready, std::nullopt, 0, 5, std::nullopt));

  // An open end never matches.
  EXPECT_FALSE(finish_clip_render(lib, whole_clip(vod), ClipStatus::Ready, std::nullopt, 0, 60, std::nullopt));
}

TEST_F(RenderRows, HandOutIsAnsweredAndResetWhenAsked) {
  set_row("handed_out = 2");
  // With false the call just asks; the answer is whether the count was above zero before the call.
  EXPECT_TRUE(reset_handed_out(lib, clip, false));
  EXPECT_EQ(one("SELECT handed_out FROM renders WHERE clip_id = ?1", clip), 2);
  EXPECT_TRUE(reset_handed_out(lib, clip, true));
  EXPECT_EQ(one("SELECT handed_out FROM renders WHERE clip_id = ?1", clip), 0);
  EXPECT_FALSE(reset_handed_out(lib, clip, true));
  std::string before = tables();
  EXPECT_FALSE(reset_handed_out(lib, 999, true));
  EXPECT_EQ(tables(), before);
}

TEST_F(RenderRows, ResizeChecksTheRangeAgainstTheVod) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // NaN, infinity and a negative start get the same text as a backward range, and so do equal
  // ends, since a clip needs some length. Start 60 on a 60 s VOD is already past the end.
  struct Case {
    double start, end;
    std::string_view error;
  } refused[] = {
      {10, 5, clips_texts::end_before_start},  {-1, 5, clips_texts::end_before_start},
      {0, inf, clips_texts::end_before_start}, {NAN, 5, clips_texts::end_before_start},
      {3, 3, clips_texts::end_before_start},   {60, 70, clips_texts::past_video_end},
  };
  // The old error shows both that a refusal leaves the row alone and that a good resize clears it.
  set_row("status = 'error', error = 'old'");
  std::string before = tables() + render(clip);
  for (const auto& c : refused)
    EXPECT_EQ(error_of([&] { resize_clip(lib, clip, c.start, c.end); }), c.error) << c.start << " " << c.end;
  EXPECT_EQ(tables() + render(clip), before);

  // The whole clip owns the bar that this clip is on, so its revision must go up as well.
  int64_t rev = revision(clip), owner_rev = revision(whole_clip(vod));
  resize_clip(lib, clip, 50, 90);  // cut back to the VOD's length
  EXPECT_EQ(dump("SELECT start, end FROM items WHERE clip_id = " + std::to_string(clip)),
            std::to_string(50 * F) + "|" + std::to_string(60 * F) + "|\n");
  EXPECT_EQ(dump("SELECT status, error FROM renders WHERE clip_id = " + std::to_string(clip)), "waiting|~|\n");
  EXPECT_EQ(revision(clip), rev + 1);
  EXPECT_EQ(revision(whole_clip(vod)), owner_rev + 1);

  int64_t unknown = add_vod("U", std::nullopt);
  int64_t open = insert_range_clip(lib, "u", whole_clip(unknown), true, 0, 1, unknown, clock);
  // The VOD has no known length to cut back to, so the end stays at 9000 s.
  resize_clip(lib, open, 5000, 9000);
  EXPECT_EQ(one("SELECT end FROM items WHERE clip_id = ?1", open), 9000 * F);
}

TEST_F(RenderRows, ResizeRefusesWholeClipsGroupsAndGoneClips) {
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  // A group is refused even when it holds a single piece whose range could be changed.
  GroupToInsert g{"G", {PieceToInsert{std::nullopt, vod, 0, 10 * F, std::nullopt, "", {}}}, {}};
  insert_group(lib, edit, g, std::nullopt, clock);
  std::string before = tables();
  EXPECT_EQ(error_of([&] { resize_clip(lib, whole_clip(vod), 1, 2); }), clips_texts::whole_clip_fixed);
  EXPECT_EQ(error_of([&] { resize_clip(lib, edit, 1, 2); }), clips_texts::range_of_group);
  EXPECT_EQ(error_of([&] { resize_clip(lib, 999, 1, 2); }), clips_texts::clip_gone);
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace larkspool::clip_tests
