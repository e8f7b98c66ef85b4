/*
 * Checks how stored rows become clips, pieces, marks and encodings. Most tests add VODs and clips
 * through helpers, then write items, marks or render columns with plain SQL, so that they can hold
 * ties, nulls and malformed text, and read them back through functions such as `get_clip`,
 * `clip_pieces` and `clip_marks`. Rows hold times in flicks, 705600000 to the second, while clips
 * and pieces give them in seconds. The encoding test needs no store.
 */
#include "core/clips/read.h"
#include "core/clips/tests/clip_store.h"
#include "core/clips/write.h"

namespace larkspool::clip_tests {
namespace {

class Reading : public ClipStore {
protected:
  // Writes an item row as given, with no check of parent or position. With a VOD it is a piece
  // that starts at 0, and a null `end` leaves it open; without one it is a group with a null
  // start.
  int64_t item(int64_t clip, std::optional<int64_t> parent, int64_t position, std::optional<int64_t> vod,
               const std::string& title, std::optional<int64_t> end = std::nullopt, const std::string& struck = "[]") {
    lib.prepare(
           "INSERT INTO items (clip_id, parent, position, kind, vod_id, start, end, struck, title) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind_all(clip, parent, position, vod ? "piece" : "group", vod, vod ? std::optional<int64_t>(0) : std::nullopt,
                  end, struck, title)
        .run();
    return lib.last_insert_rowid();
  }
};

std::vector<std::string> titles(const std::vector<Item>& items, const std::map<int64_t, std::string>& names) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(names.at(i.id));
  return out;
}

TEST_F(Reading, TreeOrderIsDepthFirstBySiblingPosition) {
  int64_t vod = add_vod("V");
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  // A and D are the roots. B is added before C but has the later position in A, so the walk gives
  // A, C, B, D; going by id would swap B and C.
  int64_t a = item(edit, std::nullopt, 0, std::nullopt, "A");
  int64_t b = item(edit, a, 1, vod, "B", 10 * F);
  int64_t c = item(edit, a, 0, vod, "C", 10 * F);
  int64_t d = item(edit, std::nullopt, 1, vod, "D", 10 * F);
  // Never reached: a child of a piece, and a child of another clip's group.
  int64_t other = insert_clip(lib, "Other", std::nullopt, clock);
  int64_t og = item(other, std::nullopt, 0, std::nullopt, "OG");
  // Both rows carry the edit's own clip_id, so a read that went by that column alone would return
  // them.
  int64_t under_piece = item(edit, d, 0, vod, "X", F);
  int64_t foreign = item(edit, og, 0, vod, "Y", F);
  std::map<int64_t, std::string> names{{a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {under_piece, "X"}, {foreign, "Y"}};

  EXPECT_EQ(titles(item_tree(lib, edit), names), (std::vector<std::string>{"A", "C", "B", "D"}));
  auto pieces = clip_pieces(lib, edit);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].id, c);
  EXPECT_EQ(pieces[1].id, b);
  EXPECT_EQ(pieces[2].id, d);
  EXPECT_EQ(pieces[0].group, (PieceGroup{a, "A"}));
  EXPECT_EQ(pieces[1].group, (PieceGroup{a, "A"}));
  EXPECT_EQ(pieces[2].group, std::nullopt);
  EXPECT_EQ(pieces[2].vod_title, "V");
  EXPECT_EQ(pieces[0].edit_id, edit);

  // The clip reads its first piece: C, inside group A.
  auto clip = get_clip(lib, edit);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->vod_id, vod);
  EXPECT_EQ(clip->end, 10.0);
}

TEST_F(Reading, NestedGroupsReportTheOutermostAndEqualPositionsGoById) {
  int64_t vod = add_vod("V");
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t g = item(edit, std::nullopt, 0, std::nullopt, "G");
  int64_t inner = item(edit, g, 0, std::nullopt, "Inner");
  // Position 3 with no 0 to 2 before it is fine: siblings are sorted by position, not indexed by
  // it.
  int64_t p1 = item(edit, inner, 3, vod, "p1", F);
  int64_t p2 = item(edit, inner, 3, vod, "p2", F);
  auto pieces = clip_pieces(lib, edit);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].id, p1);
  EXPECT_EQ(pieces[1].id, p2);
  EXPECT_EQ(pieces[1].group, (PieceGroup{g, "G"}));
}

TEST_F(Reading, OpenEndsAndStruckTexts) {
  int64_t vod = add_vod("V", 42.5);
  int64_t unknown = add_vod("U", std::nullopt);
  // A whole clip's piece has an open end, which reads as the VOD's length: 42.5 here, and 0 when
  // the length is unknown.
  auto whole_piece = clip_pieces(lib, whole_clip(vod));
  ASSERT_EQ(whole_piece.size(), 1u);
  EXPECT_EQ(whole_piece[0].end, 42.5);
  EXPECT_EQ(clip_pieces(lib, whole_clip(unknown))[0].end, 0.0);
  EXPECT_EQ(vod_duration(lib, unknown), std::nullopt);
  EXPECT_EQ(vod_duration(lib, 999), std::nullopt);
  // A null length and a missing VOD both read as no value, but SQLite keeps 'long' as text, and
  // that throws.
  lib.prepare("UPDATE vods SET duration = 'long' WHERE id = ?1").bind(1, unknown).run();
  EXPECT_THROW(vod_duration(lib, unknown), Error);

  // One bad part empties the whole list: `[[0,1],[2]]` doesn't keep its good pair. Space around
  // the text is allowed, other text after it isn't, and flicks must be whole numbers.
  struct Case {
    const char* text;
    std::vector<FlickPair> want;
  } cases[] = {
      {"[[0,705600000]]", {{0, F}}},
      {" [[1,2],[3,4]] ", {{1, 2}, {3, 4}}},
      {"[[0,1.5]]", {}},
      {"[[0,1],[2]]", {}},
      {"[0,1]", {}},
      {"[[0,1]] x", {}},
      {"not json", {}},
      {"[]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_struck(c.text), c.want) << c.text;

  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  item(edit, std::nullopt, 0, vod, "p", 10 * F, "[[0,705600000]]");
  auto p = clip_pieces(lib, edit);
  // `parse_struck` gives flicks; a piece gives the same range in seconds.
  EXPECT_EQ(p[0].struck, (std::vector<SecondsPair>{{0.0, 1.0}}));
}

TEST_F(Reading, EditBarClipLengthCountsKeptSpansOfEveryPiece) {
  int64_t vod = add_vod("V");
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  item(bar, std::nullopt, 0, vod, "one", 10 * F, "[[2822400000,4233600000]]");  // 4 s to 6 s struck
  // Starts at 20 s, which `item` can't write, and leaves `struck` to the column's default.
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 1, 'piece', ?2, ?3, ?4)")
      .bind_all(bar, vod, 20 * F, 30 * F)
      .run();
  auto clip = get_clip(lib, bar);
  ASSERT_TRUE(clip);
  // The first piece keeps 10 - 2 = 8 s and the second 10 s.
  EXPECT_DOUBLE_EQ(clip->length, 18.0);
  EXPECT_EQ(clip->bar, (ClipBar{ClipBar::Kind::Edit, edit}));
  EXPECT_FALSE(clip->plain);

  // On a VOD's bar the length is the first piece's span alone.
  int64_t vbar = insert_clip(lib, "VOD bar", whole_clip(vod), clock);
  item(vbar, std::nullopt, 0, vod, "x", 10 * F, "[[0,705600000]]");
  auto vclip = get_clip(lib, vbar);
  // 10 s, not 9: the struck first second isn't taken off here.
  EXPECT_DOUBLE_EQ(vclip->length, 10.0);
  // For a VOD's bar the id is the VOD's, though the clip was inserted under the VOD's whole clip.
  EXPECT_EQ(vclip->bar, (ClipBar{ClipBar::Kind::Vod, vod}));
  EXPECT_FALSE(vclip->plain);  // it has a struck range
  lib.prepare("UPDATE items SET struck = '[]' WHERE clip_id = ?1").bind(1, vbar).run();
  EXPECT_TRUE(get_clip(lib, vbar)->plain);
}

TEST_F(Reading, ClipFields) {
  int64_t vod = add_vod("V");
  int64_t w = whole_clip(vod);
  auto clip = get_clip(lib, w);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->title, "V");
  EXPECT_EQ(clip->status, ClipStatus::Waiting);
  EXPECT_EQ(clip->bar, ClipBar{});
  EXPECT_EQ(clip->file_path, std::nullopt);
  EXPECT_EQ(clip->end, 0.0);

  // A stored status that isn't one of the four known words reads as Error; the read itself doesn't
  // fail.
  struct Status {
    const char* stored;
    ClipStatus want;
  } statuses[] = {{"waiting", ClipStatus::Waiting},
                  {"cutting", ClipStatus::Cutting},
                  {"ready", ClipStatus::Ready},
                  {"error", ClipStatus::Error},
                  {"odd", ClipStatus::Error}};
  for (const auto& s : statuses) {
    lib.prepare("UPDATE renders SET status = ?2 WHERE clip_id = ?1").bind_all(w, s.stored).run();
    EXPECT_EQ(get_clip(lib, w)->status, s.want) << s.stored;
  }
  lib.prepare("UPDATE renders SET encoding = ?2 WHERE clip_id = ?1").bind_all(w, "[\"dnxhr\",\"high\"]").run();
  EXPECT_EQ(get_clip(lib, w)->encoding, (ClipEncoding{ClipCodec::Dnxhr, ClipQuality::High}));
  // An encoding that can't be read leaves the field empty, and the clip is still returned.
  lib.prepare("UPDATE renders SET encoding = ?2 WHERE clip_id = ?1").bind_all(w, "{\"codec\":\"vp9\"}").run();
  EXPECT_EQ(get_clip(lib, w)->encoding, std::nullopt);

  // A clip without any piece is not found.
  int64_t empty = insert_clip(lib, "Empty", std::nullopt, clock);
  EXPECT_EQ(get_clip(lib, empty), std::nullopt);
  EXPECT_EQ(get_clip(lib, 777), std::nullopt);
}

TEST_F(Reading, RenderedFilePath) {
  int64_t vod = add_vod("V");
  int64_t w = whole_clip(vod);
  std::string clips = (dir / "storage" / "clips").string();
  std::string videos = (dir / "videos").string();
  // The extension comes from `ext`, lowercased, or else from the path. The file is then named by
  // clip, make and extension in the clips folder, without the dash part when make is null: clip 5
  // with MP4 and make 3 gives 5-3.mp4. With no `ext`, a path under the videos folder is returned
  // as stored, but one that climbs out with `..` lends just its extension. No extension, as in
  // `.hidden`, or a refused one, as `mp-4`, gives no path.
  struct Case {
    std::optional<std::string> ext, path;
    std::optional<int64_t> make;
    std::optional<std::string> want;
  } cases[] = {
      {"MP4", "/elsewhere/x.mov", 3, clips + "/" + std::to_string(w) + "-3.mp4"},
      {"mkv", std::nullopt, std::nullopt, clips + "/" + std::to_string(w) + ".mkv"},
      {std::nullopt, videos + "/keep/it.mp4", std::nullopt, videos + "/keep/it.mp4"},
      {std::nullopt, "/elsewhere/x.MOV", 2, clips + "/" + std::to_string(w) + ".mov"},
      {std::nullopt, "/elsewhere/noext", std::nullopt, std::nullopt},
      {std::nullopt, "/elsewhere/.hidden", std::nullopt, std::nullopt},
      {std::nullopt, videos + "/../etc/x.mov", std::nullopt, clips + "/" + std::to_string(w) + ".mov"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"abcdefghijk", std::nullopt, std::nullopt, std::nullopt},
      {"mp-4", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Sets the three columns together, so no case sees values of the one before.
    lib.prepare("UPDATE renders SET file_ext = ?2, file_path = ?3, make = ?4 WHERE clip_id = ?1")
        .bind_all(w, c.ext, c.path, c.make)
        .run();
    EXPECT_EQ(get_clip(lib, w)->file_path, c.want) << c.ext.value_or("-") << " " << c.path.value_or("-");
  }
}

TEST_F(Reading, BarsListHiddenClipsInBarOrder) {
  int64_t vod = add_vod("V");
  int64_t w = whole_clip(vod);
  std::vector<int64_t> ids;
  for (int k = 0; k < 3; ++k) {
    int64_t c = insert_clip(lib, "c", w, clock);
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)")
        .bind_all(c, vod, k * F, (k + 1) * F)
        .run();
    ids.push_back(c);
  }
  EXPECT_EQ(one("SELECT bar_position FROM clips WHERE id = ?1", ids[0]), 1);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind(1, ids[2]).run();
  // Numbers from 1 in the order given: ids[2] gets 1 and ids[0] gets 2. With ids[1] then also at
  // 1, the lower id goes first.
  set_bar_positions(lib, {ids[2], ids[0]});
  lib.prepare("UPDATE clips SET bar_position = 1 WHERE id = ?1").bind(1, ids[1]).run();  // ties go by id

  std::vector<int64_t> got;
  for (const auto& c : bar_clips(lib, w)) got.push_back(c.id);
  EXPECT_EQ(got, (std::vector<int64_t>{ids[1], ids[2], ids[0]}));
  auto on_vod = vod_bar_clips(lib, vod);
  ASSERT_EQ(on_vod.size(), 3u);
  EXPECT_EQ(on_vod[0].id, ids[1]);
  EXPECT_EQ(on_vod[0].start, 1.0);
  EXPECT_EQ(on_vod[0].end, 2.0);
  EXPECT_TRUE(bar_clips(lib, 12345).empty());
}

TEST_F(Reading, Marks) {
  int64_t vod = add_vod("V");
  int64_t w = whole_clip(vod);
  auto add = [&](int64_t at, std::optional<int64_t> end_at, std::optional<std::string> people) {
    lib.prepare(
           "INSERT INTO marks (clip_id, vod_id, kind, at, source, created_at, end_at, people) "
           "VALUES (?1, ?2, 'chapter', ?3, 'user', 0, ?4, ?5)")
        .bind_all(w, vod, at, end_at, people)
        .run();
    return lib.last_insert_rowid();
  };
  // Added first but latest in time, so it has to come last. Its end, 1058400000 / 705600000 = 1.5
  // s, lies before its start and is read as stored.
  int64_t late = add(5 * F, 1'058'400'000, "[\"Ann\",\"Bo\"]");
  int64_t a = add(F, std::nullopt, std::nullopt);
  int64_t b = add(F, std::nullopt, "[]");
  int64_t c = add(F, std::nullopt, "Ann, Bo");
  auto marks = clip_marks(lib, w);
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0].id, a);
  EXPECT_EQ(marks[1].id, b);
  EXPECT_EQ(marks[2].id, c);
  EXPECT_EQ(marks[3].id, late);
  // Null, an empty list and text that isn't a JSON list read as no people.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(marks[k].fields.people.empty());
  EXPECT_EQ(marks[3].fields.people, (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_EQ(marks[3].fields.end, 1.5);
  EXPECT_EQ(marks[3].at, 5 * F);
  EXPECT_EQ(marks[3].fields.source, "user");
  EXPECT_EQ(whole_clip_of(lib, vod), w);
  EXPECT_EQ(whole_clip_of(lib, 999), std::nullopt);
  EXPECT_TRUE(clip_marks(lib, 999).empty());
}

TEST_F(Reading, LookupsAndUnusedVods) {
  int64_t vod = add_vod("V");
  int64_t unused = add_vod("Unused");
  // Takes away the piece that its whole clip plays, which leaves the VOD without any.
  lib.prepare("DELETE FROM items WHERE vod_id = ?1").bind(1, unused).run();
  int64_t edit = insert_clip(lib, "Edit", std::nullopt, clock);
  int64_t bar = insert_clip(lib, "Bar", edit, clock);
  // False means the clip exists but is on no bar; no value means there is no such clip.
  EXPECT_EQ(clip_on_bar(lib, whole_clip(vod)), false);
  EXPECT_EQ(clip_on_bar(lib, edit), false);
  EXPECT_EQ(clip_on_bar(lib, bar), true);
  EXPECT_EQ(clip_on_bar(lib, 999), std::nullopt);
  EXPECT_EQ(clip_title(lib, bar), "Bar");
  EXPECT_EQ(clip_title(lib, 999), std::nullopt);
  int64_t piece = one("SELECT id FROM items WHERE vod_id = ?1", vod);
  EXPECT_EQ(item_clip(lib, piece), whole_clip(vod));
  EXPECT_EQ(item_clip(lib, 999), std::nullopt);
  EXPECT_EQ(vods_without_pieces(lib), (std::vector<int64_t>{unused}));
  auto row = get_piece(lib, piece);
  ASSERT_TRUE(row);
  // The row keeps its null end here, where `clip_pieces` fills in a number.
  EXPECT_EQ(row->end, std::nullopt);
  EXPECT_EQ(row->vod_id, vod);
}

TEST(Encoding, ReadsAndWrites) {
  EXPECT_EQ(write_clip_encoding({ClipCodec::Prores, ClipQuality::Proxy}), R"({"codec":"prores","quality":"proxy"})");
  // As an object the keys may come in either order and unknown ones are skipped, but a missing or
  // repeated one is refused. As an array it must be exactly codec, then quality. An unknown codec
  // or text after the value is refused too.
  struct Case {
    std::optional<std::string> text;
    std::optional<ClipEncoding> want;
  } cases[] = {
      {R"({"quality":"high","codec":"h265","x":1})", ClipEncoding{ClipCodec::H265, ClipQuality::High}},
      {R"(["h264","standard"])", ClipEncoding{ClipCodec::H264, ClipQuality::Standard}},
      {R"({"codec":"h264"})", std::nullopt},
      {R"({"codec":"h264","codec":"h265","quality":"high"})", std::nullopt},
      {R"(["h264"])", std::nullopt},
      {R"(["h264","high","x"])", std::nullopt},
      {R"({"codec":"av1","quality":"high"})", std::nullopt},
      {R"({"codec":"h264","quality":"high"} x)", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_render_encoding(c.text), c.want) << c.text.value_or("NULL");
}

}  // namespace
}  // namespace larkspool::clip_tests
