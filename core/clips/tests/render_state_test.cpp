/*
 * Checks the record that render_state builds for one clip and, above all, whether its stored file
 * still counts as current for a wanted encoding. The fixture builds an edit of two pieces, and its
 * helpers write a finished render into the library and then ask for the state again. The tests
 * change the clip between those two steps, so the verdict has to come from comparing what was
 * stored with the clip as it now stands. A table test covers the file check that looks at path and
 * encoding, and the last test covers which edits are listed and in what order.
 */
#include "core/clips/render_state.h"

#include "core/clips/bars.h"
#include "core/clips/library_order.h"
#include "core/clips/recipe.h"
#include "core/clips/render_rows.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"
#include "core/paths/paths.h"

namespace larkspool::clip_tests {
namespace {

constexpr ClipEncoding h264_standard{ClipCodec::H264, ClipQuality::Standard};

class RenderState : public ClipStore {
protected:
  int64_t vod = 0, other = 0, edit = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod = add_vod("V", 60.0);
    other = add_vod("W", 60.0);
    edit = insert_clip(lib, "Best", std::nullopt, clock);
    // This piece plays seconds 0 to 10 of other with 2 to 3 struck, so 9 seconds are heard.
    insert_root_piece(lib, edit, other, 0, 10 * F, "", {{2 * F, 3 * F}});
    int64_t second = insert_root_piece(lib, edit, vod, 5 * F, 8 * F, "", {});
    // Moving with no position given leaves this piece last, after other's. The ranges expected
    // below depend on that order.
    move_item(lib, edit, second, std::nullopt);
  }
  // Dereferences the result unchecked, so use it for clips that have a row in renders.
  bool current(int64_t clip) { return render_state(lib, clip, h264_standard)->current; }
  // A finished render of the clip as it is now, as the clip lane stores it.
  void rendered(int64_t clip, bool with_recipe) {
    // The clip's revision at this moment is stored with the render. Later changes raise the clip's
    // own revision and leave this one behind, which is how a render without a recipe goes out of
    // date.
    set_render_status(lib, clip, ClipStatus::Ready, path_text(clip_render_path(folders.storage, clip, 1, "mp4")),
                      std::nullopt, revision(clip));
    // The recipe describes the content the file was made of, so it has to be taken before a test
    // changes the clip.
    if (with_recipe) set_render_made_of(lib, clip, render_recipe(lib, clip));
  }
};

TEST_F(RenderState, RecordOfAnEdit) {
  auto e = render_state(lib, edit, h264_standard);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, edit);
  EXPECT_EQ(e->title, "Best");
  EXPECT_EQ(e->status, ClipStatus::Waiting);
  EXPECT_EQ(e->file_path, std::nullopt);
  EXPECT_EQ(e->pieces, 2);
  // other plays first in the edit yet comes second here, so these ids are not in playing order.
  EXPECT_EQ(e->vod_ids, (std::vector<int64_t>{vod, other}));
  // The struck second splits the first piece in two, and the ranges are in seconds while the
  // pieces were stored in flicks.
  EXPECT_EQ(e->ranges, (std::vector<PlayedRange>{{other, 0, 2}, {other, 3, 10}, {vod, 5, 8}}));
  // 2 + 7 + 3 seconds; struck time is left out.
  EXPECT_DOUBLE_EQ(e->length, 12);
  EXPECT_EQ(e->snippet_of, ClipBar{});
  EXPECT_FALSE(e->current);  // never rendered

  int64_t bar = insert_range_clip(lib, "b", whole_clip(vod), true, 1, 2, vod, clock);
  // For a clip on a VOD's bar the record names the VOD's id, not the id of the whole clip it was
  // inserted on.
  EXPECT_EQ(render_state(lib, bar, h264_standard)->snippet_of, (ClipBar{ClipBar::Kind::Vod, vod}));
  int64_t on_edit = insert_range_clip(lib, "e", edit, true, 1, 2, vod, clock);
  EXPECT_EQ(render_state(lib, on_edit, h264_standard)->snippet_of, (ClipBar{ClipBar::Kind::Edit, edit}));

  // A piece struck all over adds no range, yet counts.
  int64_t quiet = insert_clip(lib, "q", std::nullopt, clock);
  insert_root_piece(lib, quiet, vod, 0, F, "", {{0, F}});
  insert_root_piece(lib, quiet, vod, 0, F, "", {{0, F}});
  auto q = render_state(lib, quiet, h264_standard);
  EXPECT_EQ(q->pieces, 2);
  // Two pieces of the same VOD give its id once.
  EXPECT_EQ(q->vod_ids, std::vector<int64_t>{vod});
  EXPECT_TRUE(q->ranges.empty());
  EXPECT_EQ(q->length, 0);

  EXPECT_EQ(render_state(lib, 999, h264_standard), std::nullopt);
  // The clip row stays; without its renders row there is no record, just as for an unknown id.
  lib.exec("DELETE FROM renders WHERE clip_id = " + std::to_string(quiet));
  EXPECT_EQ(render_state(lib, quiet, h264_standard), std::nullopt);
}

TEST_F(RenderState, CurrentByRecipeSurvivesAChangeAndItsUndo) {
  rendered(edit, true);
  EXPECT_TRUE(current(edit));
  // The title is part of what the recipe covers, so a rename alone makes the file outdated.
  rename_edit_txn(lib, edit, "Worst");
  EXPECT_FALSE(current(edit));
  rename_edit_txn(lib, edit, "Best");
  // Two renames raised the clip's revision twice while the stored one stayed. A comparison of
  // revisions would fail here, so the match has to come from the recipe.
  EXPECT_NE(one("SELECT revision FROM renders WHERE clip_id = ?1", edit), revision(edit));
  EXPECT_TRUE(current(edit));

  // A file in another encoding is not current, whatever its recipe.
  set_render_encoding(lib, edit, ClipEncoding{ClipCodec::H265, ClipQuality::Standard});
  EXPECT_FALSE(current(edit));
}

TEST_F(RenderState, CurrentByRevisionWithoutARecipe) {
  rendered(edit, false);
  EXPECT_TRUE(current(edit));
  rename_edit_txn(lib, edit, "Worst");
  // The old title is back, but the revision is now two higher than the stored one. With no recipe
  // to compare, the undo can't make the file current again.
  rename_edit_txn(lib, edit, "Best");
  EXPECT_FALSE(current(edit));
}

// A recorded encoding decides by itself: H265 High fits a wish for H265 High and not one for H264
// Standard. With none recorded the extension decides, in either letter case: .mov passes for DNxHR
// Proxy but not DNxHR Standard, and .mp4 for H264 Standard but not H264 High. A path without a
// usable extension is treated like the .mp4 rows.
TEST(RenderFileExt, FitsTheWantedEncoding) {
  const ClipEncoding dnxhr_proxy{ClipCodec::Dnxhr, ClipQuality::Proxy},
      dnxhr_standard{ClipCodec::Dnxhr, ClipQuality::Standard}, h264_high{ClipCodec::H264, ClipQuality::High},
      h265_high{ClipCodec::H265, ClipQuality::High}, prores_high{ClipCodec::Prores, ClipQuality::High};
  struct Case {
    std::string path;
    std::optional<ClipEncoding> stored;
    ClipEncoding wanted;
    bool fits;
  } cases[] = {
      {"/c/clip.MOV", {}, dnxhr_proxy, true},
      {"/c/clip.MOV", {}, dnxhr_standard, false},
      {"/c/clip.mp4", {}, h264_standard, true},
      {"/c/clip.mp4", {}, h264_high, false},
      {"/c/clip.mp4", {}, dnxhr_proxy, false},
      {"/c/clip.mp4", h265_high, h265_high, true},
      {"/c/clip.mp4", h265_high, h264_standard, false},
      {"/c/clip.mov", prores_high, prores_high, true},
      {"/c/clip.mov", prores_high, dnxhr_proxy, false},
      {"/c/clip.mov", {}, h264_standard, false},  // an editing file for a delivery codec
      {"/c/clip.m4a", {}, h265_high, true},
      {"/c/clip.m4a", {}, dnxhr_proxy, false},
      {"/c/clip.wav", {}, prores_high, true},
      {"/c/clip.wav", {}, h264_standard, false},
      {"/c/.mov", {}, dnxhr_proxy, false},  // no extension
      {"/c/.mov", {}, h264_standard, true},
      {"/c/.mov", h265_high, h264_standard, false},
      {"/c/..", {}, h264_standard, true},
      {"/c/clip.\xff", {}, h264_standard, true},  // not UTF-8: no extension
  };
  for (const auto& c : cases)
    EXPECT_EQ(render_file_ext(c.path, c.stored, c.wanted), c.fits)
        << c.path << " " << int(c.wanted.codec) << "/" << int(c.wanted.quality);
}

TEST_F(RenderState, EditListInLibraryOrder) {
  int64_t later = insert_clip(lib, "Later", std::nullopt, clock);
  int64_t gone = insert_clip(lib, "No render", std::nullopt, clock);
  // Without a renders row this edit must drop out of the list, even though it keeps its place in
  // the library order.
  lib.exec("DELETE FROM renders WHERE clip_id = " + std::to_string(gone));
  set_library_order(
      lib, {{LibraryItem::Kind::Edit, later}, {LibraryItem::Kind::Edit, gone}, {LibraryItem::Kind::Edit, edit}});
  // The order just set has edit last. Writing position 0 straight into its row brings it to the
  // front, and the list is expected with the smaller id first.
  lib.prepare("UPDATE clips SET position = 0 WHERE id = ?1").bind(1, edit).run();
  std::vector<int64_t> ids;
  for (const auto& e : list_edits_rows(lib, h264_standard)) ids.push_back(e.id);
  // The whole clips of the two VODs from SetUp are not edits, so they must not show up either.
  EXPECT_EQ(ids, (std::vector<int64_t>{std::min(edit, later), std::max(edit, later)}));
}

}  // namespace
}  // namespace larkspool::clip_tests
