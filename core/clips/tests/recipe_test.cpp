#include "core/clips/recipe.h"

#include "core/clips/bars.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Recipe : public ClipStore {
protected:
  int64_t vod7 = 0, vod9 = 0;
  void SetUp() override {
    ClipStore::SetUp();
    vod7 = add_listed_vod({.id = 7, .title = "Seven", .duration = 600.0});
    vod9 = add_listed_vod({.id = 9, .title = "Nine", .duration = 600.0});
  }
  int64_t mark(int64_t clip, int64_t vod, const std::string& kind, double at, std::optional<std::string> text = {}) {
    return insert_mark_row(lib, clip, {vod, kind, flicks_from_seconds(at), std::move(text), {}}, clock);
  }
  void strike(int64_t clip, const std::string& struck) {
    lib.prepare("UPDATE items SET struck = ?2 WHERE clip_id = ?1").bind_all(clip, struck).run();
  }
};

TEST_F(Recipe, PlainBarClipLeavesTitleAndMarksOut) {
  int64_t clip = insert_range_clip(lib, "Funny bit", whole_clip(vod7), true, 12.5, 20, vod7, clock);
  const std::string plain = R"(["",[[7,12500000,20000000]],null])";
  EXPECT_EQ(render_recipe(lib, clip), plain);
  set_piece_span(lib, one("SELECT id FROM items WHERE clip_id = ?1", clip), 12.5, 20);
  lib.prepare("UPDATE clips SET title = 'Renamed' WHERE id = ?1").bind(1, clip).run();
  mark(clip, vod7, "chapter", 15);
  EXPECT_EQ(render_recipe(lib, clip), plain);

  // One struck range: the general form, with the title and its chapters.
  strike(clip, "[[0,1]]");
  EXPECT_EQ(render_recipe(lib, clip), R"(["Renamed",[[7,12500000,20000000]],[[2500000,"Chapter 1"]]])");
}

TEST_F(Recipe, EditPlaysItsSpansAndChapters) {
  int64_t edit = insert_clip(lib, "Best", std::nullopt, clock);
  int64_t second = insert_root_piece(lib, edit, vod9, 60 * F, flicks_from_seconds(61.5), "", {});
  insert_root_piece(lib, edit, vod7, 0, 4 * F, "", {});
  move_item(lib, edit, second, std::nullopt);
  mark(edit, vod7, "chapter", 0);
  EXPECT_EQ(render_recipe(lib, edit), R"(["Best",[[7,0,4000000],[9,60000000,61500000]],[[0,"Chapter 1"]]])");
  EXPECT_EQ(render_recipe(lib, edit), render_recipe(lib, edit));

  // Untitled chapters are numbered among all chapters; other kinds, "Chapter" among them, are not.
  mark(edit, vod9, "chapter", 61, "Finale");
  mark(edit, vod9, "chapter", 61.2);
  mark(edit, vod7, "Chapter", 1);
  mark(edit, vod7, "highlight", 2);
  mark(edit, vod7, "chapter", 3, "");
  EXPECT_EQ(render_recipe(lib, edit), R"(["Best",[[7,0,4000000],[9,60000000,61500000]],)"
                                      R"([[0,"Chapter 1"],[3000000,""],[5000000,"Finale"],[5200000,"Chapter 4"]]])");
}

TEST_F(Recipe, WholeClipsGroupsAndSilentPiecesAreNotPlain) {
  EXPECT_EQ(render_recipe(lib, whole_clip(vod7)), R"(["Seven",[[7,0,600000000]],[]])");

  int64_t grouped = insert_clip(lib, "g", whole_clip(vod7), clock);
  insert_group(lib, grouped, {"G", {PieceToInsert{std::nullopt, vod7, 0, F, std::nullopt, "", {}}}, {}}, std::nullopt,
               clock);
  EXPECT_EQ(render_recipe(lib, grouped), R"(["g",[[7,0,1000000]],[]])");

  // A piece struck all over, or shorter than 0.04 s, plays nothing.
  int64_t edit = insert_clip(lib, "Quiet \"one\" \\ \n\x01 é", std::nullopt, clock);
  insert_root_piece(lib, edit, vod7, 0, F, "", {{0, F}});
  insert_root_piece(lib, edit, vod9, 0, F / 30, "", {});
  EXPECT_EQ(render_recipe(lib, edit), "[\"Quiet \\\"one\\\" \\\\ \\n\\u0001 \xC3\xA9\",[],[]]");

  EXPECT_EQ(error_of([&] { render_recipe(lib, 999); }), "That clip is gone.");
}

TEST_F(Recipe, MicrosecondsRoundHalvesAwayFromZero) {
  EXPECT_EQ(recipe_microseconds(0.0000025), 3);
  EXPECT_EQ(recipe_microseconds(-0.0000025), -3);
  EXPECT_EQ(recipe_microseconds(12.5), 12'500'000);
  EXPECT_EQ(recipe_microseconds(NAN), 0);
  EXPECT_EQ(recipe_microseconds(1e300), INT64_MAX);
}

TEST_F(Recipe, MadeOfIsStored) {
  int64_t edit = insert_clip(lib, "E", std::nullopt, clock);
  set_render_made_of(lib, edit, "[\"E\",[],[]]");
  EXPECT_EQ(text_of("SELECT made_of FROM renders WHERE clip_id = ?1", edit), "[\"E\",[],[]]");
  set_render_made_of(lib, 999, "x");  // no render row: nothing, no error
}

// Marks on the played time line of two pieces: A plays 0-10 s of VOD 1 with 2-4 s struck
// (8 s), then B plays 20-30 s of VOD 1 (10 s).
TEST(RecipeMarks, PlacesEachMarkOnceOnThePlayedTimeLine) {
  std::vector<Piece> pieces(2);
  pieces[0] = {.id = 1, .vod_id = 1, .start = 0, .end = 10, .struck = {{2, 4}}};
  pieces[1] = {.id = 2, .vod_id = 1, .start = 20, .end = 30};
  auto m = [](int64_t id, const std::string& kind, double at, std::optional<double> end = {}) {
    Mark out{id, 1, kind, flicks_from_seconds(at), std::nullopt, {}};
    out.fields.end = end;
    return out;
  };
  struct Case {
    Mark mark;
    std::optional<double> at, end;
  } cases[] = {
      {m(1, "highlight", 1), 1, {}},      {m(2, "chapter", 3), 2, {}},  // in the struck gap: the next kept span's start
      {m(3, "highlight", 3), {}, {}},                                   // any other kind in the gap: not placed
      {m(4, "highlight", 25), 13, {}},    {m(5, "chapter", 15), {}, {}},  // after A's last span, before B: not placed
      {m(6, "highlight", 1, 5), 1, 3},                                    // its end crosses the struck gap
      {m(7, "highlight", 9, 40), 7, 8},                                   // its end is cut to A's last span
      {m(8, "highlight", 1, 0.5), 1, {}},                                 // an end before the place is dropped
      {m(9, "cut", 30), {}, {}},                                          // B's end is outside it
  };
  std::vector<Mark> marks;
  for (const auto& c : cases) marks.push_back(c.mark);
  marks.push_back(m(10, "other", 1));
  marks.back().vod_id = 2;  // no piece plays its VOD

  auto placed = map_marks_to_pieces(pieces, marks);
  for (const auto& c : cases) {
    auto it = std::find_if(placed.begin(), placed.end(), [&](const PlacedMark& p) { return p.mark.id == c.mark.id; });
    if (!c.at) {
      EXPECT_EQ(it, placed.end()) << c.mark.id;
      continue;
    }
    ASSERT_NE(it, placed.end()) << c.mark.id;
    EXPECT_DOUBLE_EQ(it->at, *c.at) << c.mark.id;
    EXPECT_EQ(it->end.has_value(), c.end.has_value()) << c.mark.id;
    if (c.end && it->end) EXPECT_DOUBLE_EQ(*it->end, *c.end) << c.mark.id;
  }
  std::vector<int64_t> order;
  for (const auto& p : placed) order.push_back(p.mark.id);
  EXPECT_EQ(order, (std::vector<int64_t>{1, 6, 8, 2, 7, 4}));

  // Played by both pieces: placed once, at the earlier.
  pieces[1] = {.id = 2, .vod_id = 1, .start = 0, .end = 10};
  auto twice = map_marks_to_pieces(pieces, {m(1, "highlight", 5)});
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_DOUBLE_EQ(twice[0].at, 3);
}

}  // namespace
}  // namespace larkspool::clip_tests
