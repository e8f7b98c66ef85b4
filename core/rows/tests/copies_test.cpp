/*
 * Covers making VOD rows from something that already exists: copying a time range of a VOD,
 * pointing a local source at its received file, and finding or adding a VOD by platform and
 * platform id. Copied times are counted from the start of the range and cut to it, and the copy
 * brings its segments, finished stretches and chat lines along. The find-or-add tests follow the
 * listed, gone and pieces state of a row, which decides whether an old VOD is listed again or a
 * new one is made.
 */
#include "core/rows/copies.h"

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "core/rows/chat.h"
#include "core/rows/segments.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

TEST(VodCopies, CopyOfARange) {
  TestLibrary t;
  ManualClock clock;
  // The wall time ends up in both platform_id and added_at, so it is fixed to make them
  // predictable.
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  int64_t src = t.add_vod({.title = "Source title", .platform_id = "src"});
  t.lib.prepare("UPDATE vods SET channel = 'chan', model = 'm1', chat = 'done', note = 'n' WHERE id = ?1")
      .bind(1, src)
      .run();
  // The segment starts before the range of 30 to 90. "before" ends at 29 and is dropped,
  // "straddles" at 29.5-31 becomes 0-1, and "inside" becomes 1-5. The text is then rebuilt from
  // the remaining words, so "own text" does not survive.
  t.add_segment(src, 25, 35, "own text",
                write_words_json({{"before", 25, 29}, {"straddles", 29.5, 31}, {"inside", 31, 35}}), "Ann");
  // With unreadable words there is nothing to rebuild from, so the text is copied as it stands and
  // the word list comes out empty.
  t.add_segment(src, 40, 45, "kept as is", "not json");
  // Runs past the end: 85-95 becomes 55-60, and "second " is cut from 89.5-95 to 59.5-60. The
  // words keep their stray spaces, but the joined text is trimmed to "first second".
  t.add_segment(src, 85, 95, "tail", write_words_json({{" first", 85, 89}, {"second ", 89.5, 95}}));
  // This segment begins exactly where the range ends and the next one ends exactly where it
  // begins; neither is copied.
  t.add_segment(src, 90, 95, "outside");
  t.add_segment(src, 10, 30, "ends at start");
  // An open-ended stretch is cut to the range and gets a real end, 0.0-60.0. Of the other two, one
  // lies outside the range and one is only queued, so neither is carried over.
  t.add_stretch(src, 0, std::nullopt, "done", "m2");
  t.add_stretch(src, 100, 150, "done", "m3");
  t.add_stretch(src, 40, 50, "queued");
  // A line at the very start of the range is copied and one at its very end is not. The event time
  // moves with the line: 31 - 30 = 1.
  ChatMessage at_start{{30, "a", std::nullopt, {ChatText{"hello"}}, ChatKind::Tip, 5.0}, 31.0, std::nullopt};
  ChatMessage at_end{
      {90, "b", std::nullopt, {ChatText{"late"}}, ChatKind::Message, std::nullopt}, std::nullopt, std::nullopt};
  insert_chat_messages(t.lib, src, std::vector{at_start, at_end});

  int64_t id = copy_vod_stretch(t.lib, src, 30, 90, clock);
  auto v = get_vod(t.lib, id);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->platform, "realized");
  EXPECT_EQ(v->platform_id, std::to_string(src) + ":30.0-90.0:1700000000");
  EXPECT_EQ(v->duration, 60.0);
  EXPECT_EQ(v->title, "Source title");
  EXPECT_EQ(v->channel, "chan");
  EXPECT_EQ(v->chat, ChatState::Done);
  EXPECT_EQ(v->added_at, 1700000000);
  // The note is not taken along, and the copy is not listed by itself.
  EXPECT_FALSE(v->note);
  EXPECT_FALSE(v->listed);
  EXPECT_EQ(t.text_of("SELECT model || ' ' || status || ' ' || progress FROM vods WHERE id = ?1", id), "m1 done 1.0");

  auto segs = read_segments(t.lib, id);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].start, 0.0);
  EXPECT_EQ(segs[0].end, 5.0);
  EXPECT_EQ(segs[0].text, "straddles inside");
  EXPECT_EQ(segs[0].words, (std::vector<Word>{{"straddles", 0, 1}, {"inside", 1, 5}}));
  EXPECT_EQ(segs[1].text, "kept as is");
  EXPECT_TRUE(segs[1].words.empty());
  EXPECT_EQ(segs[2].start, 55.0);
  EXPECT_EQ(segs[2].end, 60.0);
  EXPECT_EQ(segs[2].text, "first second");
  EXPECT_EQ(segs[2].words, (std::vector<Word>{{" first", 55, 59}, {"second ", 59.5, 60}}));
  EXPECT_EQ(read_span_segments(t.lib, id, 0, 1.0)[0].speaker, "Ann");

  // The copy's words are found by the full-text index as separate words.
  EXPECT_EQ(t.one("SELECT count(*) FROM segments_fts f JOIN segments s ON s.id = f.rowid "
                  "WHERE segments_fts MATCH '\"straddles inside\"' AND s.vod_id = ?1",
                  id),
            1);

  EXPECT_EQ(
      t.text_of("SELECT group_concat(start || '-' || coalesce(end, 'NULL') || ' ' || status || ' ' || model, ',') "
                "FROM (SELECT * FROM stretches WHERE vod_id = ?1 ORDER BY id)",
                id),
      "0.0-60.0 done m2");
  // The single done stretch covers the copy's whole 60 seconds.
  EXPECT_EQ(v->transcribed, TranscribedState::All);

  auto lines = chat_events(t.lib, id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].time, 0.0);
  EXPECT_EQ(lines[0].amount, 5.0);
  // chat_events leaves out plain messages, so it could not show whether the line at 90 was copied.
  // This count over the table does.
  EXPECT_EQ(t.text_of("SELECT count(*) || ' ' || max(event_time) FROM chat WHERE vod_id = ?1", id), "1 1.0");
  EXPECT_EQ(t.one("SELECT count(*) FROM chat_fts f JOIN chat c ON c.id = f.rowid WHERE chat_fts MATCH 'hello' AND "
                  "c.vod_id = ?1",
                  id),
            1);
}

TEST(VodCopies, EmptyRangeStillMakesAVod) {
  TestLibrary t;
  int64_t src = t.add_vod();
  int64_t id = copy_vod_stretch(t.lib, src, 10, 12.5, *system_clock());
  auto v = get_vod(t.lib, id);
  EXPECT_EQ(v->duration, 2.5);
  // With no stretch to copy, the status is None instead of done.
  EXPECT_EQ(v->status, StretchStatus::None);
  EXPECT_TRUE(read_segments(t.lib, id).empty());
  EXPECT_GT(id, src);
}

// Copies of one range made within the same second are two VODs, each with its own name.
TEST(VodCopies, TwoCopiesOfOneRangeInOneSecondAreBothMade) {
  TestLibrary t;
  int64_t src = t.add_vod();
  ManualClock clock;
  // The clock is not advanced between the calls, so both copies would get the same platform_id.
  // The second one appends "#" and its own id to stay distinct.
  int64_t a = copy_vod_stretch(t.lib, src, 10, 20, clock), b = copy_vod_stretch(t.lib, src, 10, 20, clock);
  std::string name = t.text_of("SELECT platform_id FROM vods WHERE id = ?1", a);
  EXPECT_EQ(name, std::to_string(src) + ":10.0-20.0:1700000000");
  EXPECT_EQ(t.text_of("SELECT platform_id FROM vods WHERE id = ?1", b), name + "#" + std::to_string(b));
}

// The copy of a VOD that is gone makes nothing, whatever was inserted before it.
TEST(VodCopies, ASourceThatIsGoneFailsTheCopy) {
  TestLibrary t;
  int64_t src = t.add_vod();
  // SQLite keeps the last inserted row id when a later insert adds no row, so that id alone cannot
  // tell the failing copy that it made nothing.
  int64_t earlier = copy_vod_stretch(t.lib, src, 0, 10, *system_clock());
  t.lib.prepare("DELETE FROM vods WHERE id = ?1").bind(1, src).run();
  EXPECT_EQ(testing::error_of([&] { copy_vod_stretch(t.lib, src, 10, 20, *system_clock()); }), "That VOD is gone.");
  // Only the earlier copy remains; the failed one must neither add a VOD nor hang rows onto that
  // copy.
  EXPECT_EQ(t.one("SELECT count(*) FROM vods"), 1);
  EXPECT_EQ(t.one("SELECT count(*) FROM segments WHERE vod_id = ?1", earlier), 0);
  EXPECT_EQ(t.one("SELECT count(*) FROM stretches WHERE vod_id = ?1", earlier), 0);
}

TEST(ReceivedLinks, RelinkPointsAtTheLowerCaseReceivedName) {
  TestLibrary t;
  VodDescription d{"local", "talk", "file:///x/talk.MKV", "Talk"};
  ManualClock clock;
  Vod v = relink_vod_source(t.lib, d, "/x/talk.MKV", clock);
  EXPECT_EQ(v.platform_id, "received:" + std::to_string(v.id));
  // The url already names the place in the received folder, with the extension lower-cased from
  // MKV, while source_path still points at the original file and received is false.
  EXPECT_EQ(v.url, path_text(received_file_path(t.folders.storage, v.id, "mkv")));
  EXPECT_EQ(v.source_path, "/x/talk.MKV");
  EXPECT_FALSE(v.received);

  VodDescription d2{"local", "noext", "file:///x/noext", "No ext"};
  Vod w = relink_vod_source(t.lib, d2, "/x/noext", clock);
  // Without an extension no received name is formed, and the url is the plain source path.
  EXPECT_EQ(w.url, "/x/noext");
  EXPECT_NE(w.id, v.id);

  // The same description again finds the VOD rather than adding one.
  auto [again, added] =
      find_or_add_vod(t.lib, VodDescription{"local", "received:" + std::to_string(v.id), "u", "t"}, clock);
  EXPECT_FALSE(added);
  EXPECT_EQ(again.id, v.id);
  // Deleting the whole clip is what takes a VOD off the list. Together with gone set and no pieces
  // in use, the same description then makes a new row.
  t.lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, v.id).run();
  t.lib.prepare("UPDATE vods SET gone = 1 WHERE id = ?1").bind(1, v.id).run();
  auto [fresh, added2] =
      find_or_add_vod(t.lib, VodDescription{"local", "received:" + std::to_string(v.id), "u", "t"}, clock);
  EXPECT_TRUE(added2);
  EXPECT_GT(fresh.id, w.id);
  EXPECT_TRUE(fresh.listed);
}

// A new VOD stands first in the library with its whole clip; a removed one that something
// still uses, or that is not gone yet, is listed again under its own id.
TEST(FindOrAdd, NewVodsAreListedAndRemovedOnesListedAgainUnlessGoneAndUnused) {
  TestLibrary t;
  ManualClock clock;
  int64_t before = t.add_listed_vod();
  auto [v, added] = find_or_add_vod(t.lib, VodDescription{"twitch", "v1", "https://x/1", "One"}, clock);
  ASSERT_TRUE(added);
  EXPECT_TRUE(v.listed);
  EXPECT_EQ(
      t.dump(
          "SELECT c.title, i.kind, i.start, i.end FROM clips c JOIN items i ON i.clip_id = c.id WHERE c.whole_of = " +
          std::to_string(v.id)),
      "One|piece|0|~|\n");
  // Lower positions come first, so the new VOD stands before the one already listed.
  EXPECT_LT(t.one("SELECT position FROM clips WHERE whole_of = ?1", v.id),
            t.one("SELECT position FROM clips WHERE whole_of = ?1", before));
  EXPECT_EQ(t.one("SELECT count(*) FROM renders WHERE clip_id = ?1", t.whole_clip(v.id)), 1);

  struct Case {
    bool gone;
    bool used_elsewhere;
    bool fresh_row;
  };
  // Not gone: listed again under its id. Gone but with a piece in use: the same. Gone and unused:
  // a new row with a new id.
  for (Case c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    auto [u, made] = find_or_add_vod(t.lib, VodDescription{"youtube", "abc", "https://y", "Y"}, clock);
    t.lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, u.id).run();
    t.lib.prepare("UPDATE vods SET gone = ?2 WHERE id = ?1").bind_all(u.id, c.gone).run();
    // Sets the piece count by hand, as if another clip used this VOD, without having to build one.
    t.lib.prepare("UPDATE vods SET pieces = ?2 WHERE id = ?1").bind_all(u.id, c.used_elsewhere ? 1 : 0).run();
    auto [again, inserted] = find_or_add_vod(t.lib, VodDescription{"youtube", "abc", "https://y", "Y"}, clock);
    EXPECT_EQ(inserted, c.fresh_row) << c.gone << c.used_elsewhere;
    EXPECT_EQ(again.id != u.id, c.fresh_row);
    EXPECT_TRUE(again.listed);
    // Holds for the third case too, so the new row replaces the old one instead of standing beside
    // it.
    EXPECT_EQ(t.one("SELECT count(*) FROM vods WHERE platform = 'youtube'"), 1);
  }
}

// A removed VOD whose erase did not finish moves its site id aside, so the same link adds a
// row of its own instead of listing the old one again.
TEST(FindOrAdd, AVodSetAsideLeavesItsSiteIdToANewRow) {
  TestLibrary t;
  ManualClock clock;
  const VodDescription d{"youtube", "abc", "https://y", "Y"};
  Vod old = find_or_add_vod(t.lib, d, clock).first;
  std::optional<SiteVodUse> use = site_vod_use(t.lib, "youtube", "abc");
  ASSERT_TRUE(use);
  EXPECT_EQ(use->id, old.id);
  EXPECT_TRUE(use->listed);
  EXPECT_EQ(use->pieces, 1);  // its whole clip's piece
  t.lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, old.id).run();
  // Unlisting does not hide the row from the lookup; it is still found, with no pieces in use.
  use = site_vod_use(t.lib, "youtube", "abc");
  EXPECT_FALSE(use->listed);
  EXPECT_EQ(use->pieces, 0);

  set_aside_platform_id(t.lib, old.id);
  EXPECT_FALSE(site_vod_use(t.lib, "youtube", "abc"));
  // The row itself stays under its id; only its platform_id changes, from "abc" to "abc#" and the
  // id, which frees "abc" for the insert below.
  EXPECT_EQ(get_vod(t.lib, old.id)->platform_id, "abc#" + std::to_string(old.id));
  auto [fresh, inserted] = find_or_add_vod(t.lib, d, clock);
  EXPECT_TRUE(inserted);
  EXPECT_NE(fresh.id, old.id);
}

}  // namespace
}  // namespace larkspool
