// The import of an annotations file into a real library: the VOD found, added or refused,
// the transcript, the stretch, the imported marks, the stored row and the chat.
#include <gtest/gtest.h>

#include "core/annotations/import.h"
#include "core/annotations/imported_marks.h"
#include "core/annotations/stored.h"
#include "core/clips/read.h"
#include "core/clips/write.h"
#include "core/clock.h"
#include "core/db/open.h"
#include "core/flicks.h"
#include "core/rows/vod_erase.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::error_of;

// Marks are stored in flicks while the file's times are in seconds, so 12.5 seconds is expected as
// 12 * F + F / 2, in whole numbers.
constexpr int64_t F = flicks_per_second;

// The file most tests import. Of its five segments, three chapters and two highlights, an import
// stores two segments, two chapters and both highlights, which makes the four marks counted
// further down.
AnnotationsFile twitch_file(std::string id = "v123456789") {
  AnnotationsFile f;
  f.format = "larkspool-annotations";
  f.source.platform = "twitch";
  f.source.id = std::move(id);
  f.source.title = "Stream night";
  f.source.channel = "  Streamer ";
  f.source.duration = 3600;
  // The first two segments are stored. The second ends before it starts, so its end is raised from
  // 3 to 5, and its blank speaker becomes NULL. The other three are left out: one starts before
  // zero, one has no finite end and one has blank text.
  f.transcript.segments = {{1, 2, "hello there", {{"hello", 1, 1.5}, {"there", 1.5, 2}}, std::string(" Ann ")},
                           {5, 3, "backwards", {}, std::string("  ")},
                           {-1, 2, "before the start", {}, std::nullopt},
                           {7, INFINITY, "no end", {}, std::nullopt},
                           {8, 9, "   ", {}, std::nullopt}};
  // Minus zero counts as zero, so two chapters share the start of the VOD; the one at -1 is left
  // out.
  f.chapters = {{0, " Intro ", std::string("⭐")}, {-0.0, "Also at zero", std::nullopt}, {-1, "Before", std::nullopt}};
  // The first highlight's texts are trimmed and its blank name is dropped. The second ends where
  // it starts, so it is stored without an end, and its blank texts become NULL.
  f.highlights = {{10, 12.5, "A fight", " fight ", " why ", {"  ", "Bo "}}, {20, 20, "  ", "  ", "", {}}};
  return f;
}

class Import : public ::testing::Test, public testing::TestLibrary {
protected:
  // Set by hand, so that a stored import time can be compared with an exact number.
  ManualClock clock;
  // Runs the whole import inside one transaction, as a caller would; without a chat argument the
  // file counts as having come without one.
  ImportedRows import(const AnnotationsFile& f, const std::optional<ImportChat>& chat = std::nullopt) {
    return in_transaction(lib, [&](Library& l) { return import_annotations_into_library(l, f, chat, clock); });
  }
  // The query's rows, values joined by '|' (NULL as "~"), one a line.
  std::string rows(const std::string& sql) {
    // dump puts a '|' after the last value of a row too. Just that one, directly before the line
    // break, is dropped: "a|b|\n" becomes "a|b\n", and an empty last value still shows as "a|\n".
    std::string out = dump(sql), trimmed;
    for (size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == '|' && i + 1 < out.size() && out[i + 1] == '\n')) trimmed += out[i];
    return trimmed;
  }
  int64_t revision(int64_t clip) { return one("SELECT revision FROM clips WHERE id = ?1", clip); }
};

// The rows are compared after the second import, so anything the first one added and the second
// did not replace would show up twice.
TEST_F(Import, ANewVodIsAddedAndASecondImportReplacesWhatTheFirstAdded) {
  clock.set_wall(Clock::Wall(std::chrono::seconds(1'700'000'000)));
  AnnotationsFile f = twitch_file();
  // The half second is rounded up in started_at, to 10:00:01Z, while published takes the date
  // alone.
  f.source.recorded_at = "2024-05-01T10:00:00.5Z";
  ImportedRows first = import(f);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(rows("SELECT platform, platform_id, url, title, channel, duration, published, started_at FROM vods"),
            "twitch|v123456789|https://www.twitch.tv/videos/123456789|Stream night|  Streamer |3600.0|2024-05-01|"
            "2024-05-01T10:00:01Z\n");
  const int64_t clip = whole_clip(first.vod);
  const int64_t rev = revision(clip);

  ImportedRows second = import(f);
  EXPECT_EQ(second.vod, first.vod);
  EXPECT_FALSE(second.created);
  // One import raises the clip's revision by exactly one, however many marks it removes and adds.
  EXPECT_EQ(revision(clip), rev + 1);
  // imported_as is the mark's kind and its start in flicks, so both chapters at zero carry the
  // same key, "chapter 0". Sorting by id as well keeps those two in file order.
  EXPECT_EQ(rows("SELECT kind, at, text, end_at, category, note, source, people, icon, imported_as FROM marks "
                 "ORDER BY kind, at, id"),
            "chapter|0|Intro|~|~|~|annotations|~|⭐|chapter 0\n"
            "chapter|0|Also at zero|~|~|~|annotations|~|~|chapter 0\n"
            "highlight|" +
                std::to_string(10 * F) + "|A fight|" + std::to_string(12 * F + F / 2) +
                "|fight|why|annotations|[\"Bo\"]|~|highlight " + std::to_string(10 * F) + "\n" + "highlight|" +
                std::to_string(20 * F) + "|~|~|~|~|annotations|~|~|highlight " + std::to_string(20 * F) + "\n");
  EXPECT_EQ(rows("SELECT start, end, text, words, speaker FROM segments ORDER BY start"),
            "1.0|2.0|hello there|[{\"text\":\"hello\",\"start\":1.0,\"end\":1.5},{\"text\":\"there\",\"start\":1.5,"
            "\"end\":2.0}]|Ann\n"
            "5.0|5.0|backwards|[]|~\n");
  // The import stands for a finished transcript of the whole VOD: one stretch from zero with no
  // end, marked done.
  EXPECT_EQ(rows("SELECT start, end, status, progress, model FROM stretches"), "0.0|~|done|1.0|imported\n");
  EXPECT_EQ(one("SELECT imported_at FROM vod_annotations WHERE vod_id = ?1", first.vod), 1'700'000'000);
}

// The file has a title, a date and a length, but the VOD lacks a length and takes only that. Its
// title stays, and published and started_at stay NULL although the file could fill them.
TEST_F(Import, AVodInTheLibraryKeepsItsOwnFieldsAndOnlyGetsWhatWasMissing) {
  int64_t vod = add_listed_vod({.title = "Mine", .duration = std::nullopt, .platform_id = "v42"});
  // A finished stretch doesn't block the import. It and its line are replaced, which is why one
  // stretch is left at the end and the old line is gone.
  add_stretch(vod, 0, 30, "done", "small");
  add_segment(vod, 0, 1, "old line");
  AnnotationsFile f = twitch_file("v42");
  f.source.recorded_at = "2024-05-01";
  ImportedRows r = import(f);
  EXPECT_EQ(r.vod, vod);
  EXPECT_FALSE(r.created);
  EXPECT_EQ(rows("SELECT title, duration, published, started_at FROM vods"), "Mine|3600.0|~|~\n");
  EXPECT_EQ(one("SELECT count(*) FROM segments WHERE text = 'old line'"), 0);
  EXPECT_EQ(one("SELECT count(*) FROM stretches"), 1);

  // A length already known is the VOD's own: the file's does not replace it.
  const int64_t known = add_listed_vod({.duration = 1234.5, .platform_id = "v43"});
  import(twitch_file("v43"));
  EXPECT_EQ(rows("SELECT duration FROM vods WHERE id = " + std::to_string(known)), "1234.5\n");
}

TEST_F(Import, AStretchThatIsNotDoneBlocksTheImportAndNothingIsWritten) {
  for (const char* status : {"error", "paused", "queued"}) {
    // The status's first letter gives each turn a VOD of its own: v7e, v7p and v7q.
    int64_t vod = add_listed_vod({.platform_id = std::string("v7") + status[0]});
    add_stretch(vod, 0, 10, status);
    AnnotationsFile f = twitch_file(std::string("v7") + status[0]);
    EXPECT_EQ(error_of([&] { import(f); }),
              "That VOD is being transcribed, or waits to be: stop that first, then import its annotations.")
        << status;
    EXPECT_EQ(one("SELECT count(*) FROM marks WHERE vod_id = ?1", vod), 0);
  }
}

TEST_F(Import, AFileCanOnlyAddAVodItsSiteCouldHave) {
  // Platform names are matched by exact case, so "Twitch" is refused like an unknown site. A Kick
  // VOD without a channel is refused for that, even though its id is wrong as well. "abcdefghij"
  // is one character short for YouTube, and with '+' it has the right length but a character that
  // isn't allowed. The last Kick id is well formed, as the import below shows, so there the
  // 101-character channel is what refuses it.
  struct Case {
    std::string platform, id;
    std::optional<std::string> channel;
    std::string error;
  } cases[] = {
      {"kick", "not-a-uuid", std::nullopt, "The annotations file doesn't say the Kick VOD's channel."},
      {"local", "x", std::nullopt, "Add the video file first, then import its annotations."},
      {"Twitch", "123", std::nullopt,
       "Annotations can only add a YouTube, Twitch or Kick VOD, not one from Twitch: add the VOD first."},
      {"vimeo", "123", std::nullopt,
       "Annotations can only add a YouTube, Twitch or Kick VOD, not one from vimeo: add the VOD first."},
      {"youtube", "abcdefghij", std::nullopt,
       "The annotations file's VOD isn't one YouTube could have: its id or channel isn't the shape of YouTube's."},
      {"youtube", "abcdefghij+", std::nullopt,
       "The annotations file's VOD isn't one YouTube could have: its id or channel isn't the shape of YouTube's."},
      {"twitch", "v", std::nullopt,
       "The annotations file's VOD isn't one Twitch could have: its id or channel isn't the shape of Twitch's."},
      {"twitch", "vx1", std::nullopt,
       "The annotations file's VOD isn't one Twitch could have: its id or channel isn't the shape of Twitch's."},
      {"kick", "0123abcd-0123-4567-89ab-0123456789AB", std::string(101, 'c'),
       "The annotations file's VOD isn't one Kick could have: its id or channel isn't the shape of Kick's."},
  };
  for (const Case& c : cases) {
    AnnotationsFile f = twitch_file();
    f.source.platform = c.platform;
    f.source.id = c.id;
    f.source.channel = c.channel;
    EXPECT_EQ(error_of([&] { import(f); }), c.error) << c.platform << " " << c.id;
  }
  // None of the refused files may leave a VOD behind.
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 0);

  AnnotationsFile kick = twitch_file();
  kick.source.platform = "kick";
  kick.source.id = "0123abcd-0123-4567-89ab-0123456789AB";
  // The address gets the channel trimmed and lower-cased, while the channel column keeps the text
  // as the file has it. The id's capitals stay in both uses.
  kick.source.channel = " Some_Channel ";
  // A blank title is stored as "Untitled", but a blank channel, as in the YouTube file below, is
  // stored as NULL.
  kick.source.title = "   ";
  AnnotationsFile youtube = twitch_file();
  youtube.source.platform = "youtube";
  youtube.source.id = "abc-_123456";
  youtube.source.channel = "  ";
  import(kick);
  import(youtube);
  EXPECT_EQ(rows("SELECT url, title, channel FROM vods ORDER BY id"),
            "https://kick.com/some_channel/videos/0123abcd-0123-4567-89ab-0123456789AB|Untitled| Some_Channel \n"
            "https://www.youtube.com/watch?v=abc-_123456|Stream night|~\n");
}

// Imported chapters are matched by their imported_as key. A mark that was not added by an import
// but holds the key keeps every chapter with that key out.
TEST_F(Import, AKeyAUserMarkHoldsKeepsThatChapterOut) {
  int64_t vod = add_listed_vod({.platform_id = "v5"});
  int64_t clip = whole_clip(vod);
  MarkToInsert kept{vod, "chapter", 0, std::string("Mine"), {}};
  // This is the key of both chapters at zero in the file, so the import adds neither and the count
  // stays at 1.
  kept.fields.imported_as = "chapter 0";
  int64_t mark = insert_mark_row(lib, clip, kept, clock);
  import(twitch_file("v5"));
  EXPECT_EQ(one("SELECT count(*) FROM marks WHERE kind = 'chapter'"), 1);
  // With the holder gone the key is free again, and the next import adds both chapters.
  lib.prepare("DELETE FROM marks WHERE id = ?1").bind(1, mark).run();
  import(twitch_file("v5"));
  EXPECT_EQ(one("SELECT count(*) FROM marks WHERE kind = 'chapter'"), 2);
}

// A change to a bar clip that is shown counts as a change to its owner too, but a change to the
// owner leaves the bar clip's revision alone.
TEST_F(Import, AShownBarClipRaisesItsOwnersRevisionToo) {
  int64_t vod = add_listed_vod({.platform_id = "v6"});
  int64_t owner = whole_clip(vod);
  int64_t bar = add_bar_clip(owner);
  lib.prepare("UPDATE clips SET shown = 1 WHERE id = ?1").bind(1, bar).run();
  int64_t before = revision(owner), bar_before = revision(bar);
  // No expected revision is given, so none is compared, and the revision goes up even though the
  // lists of marks are empty.
  add_imported_marks(lib, bar, std::nullopt, {}, {}, vod, clock);
  EXPECT_EQ(revision(owner), before + 1);
  EXPECT_EQ(revision(bar), bar_before + 1);
  add_imported_marks(lib, owner, std::nullopt, {}, {}, vod, clock);
  EXPECT_EQ(revision(owner), before + 2);
  EXPECT_EQ(revision(bar), bar_before + 1);
  // Here the caller expects revision 1. The owner has been raised twice since `before`, so the
  // call is refused, and the message names both the current and the expected revision.
  EXPECT_EQ(error_of([&] { add_imported_marks(lib, owner, 1, {}, {}, vod, clock); }),
            "That clip has changed since (revision " + std::to_string(before + 2) + ", not 1).");
}

// An icon is kept when, once trimmed, it is a single symbol as a reader sees it. A flag, a joined
// family or a hand with a skin tone is several code points but still one icon. Two stars, a star
// with a letter, and plain letters or digits of any script give none.
TEST_F(Import, ChapterIcons) {
  struct Case {
    const char* icon;
    std::optional<std::string> kept;
  } cases[] = {{"⭐", "⭐"},
               {"  ★ ", "★"},
               {"🇫🇷", "🇫🇷"},
               {"👨‍👩‍👧", "👨‍👩‍👧"},
               {"👍🏽", "👍🏽"},
               {"⭐⭐", std::nullopt},
               {"A", std::nullopt},
               {"1", std::nullopt},
               {"#", std::nullopt},
               {"⭐a", std::nullopt},
               {"é", std::nullopt},
               {"٣", std::nullopt},
               {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(chapter_icon(c.icon), c.kept) << c.icon;
}

TEST_F(Import, ARemovedVodWaitingToBeErasedComesBackUnderItsNewId) {
  int64_t vod = add_listed_vod({.platform_id = "v77"});
  // With its whole clip deleted and the VOD marked gone, the row still holds the platform id until
  // it is erased.
  lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, vod).run();
  mark_vod_gone(lib, vod);
  ImportedRows r = import(twitch_file("v77"));
  EXPECT_NE(r.vod, vod);
  // The VOD comes back under a new row id, yet the import doesn't report it as created. The old
  // row must be gone, and marks and stretch must hang on the new id.
  EXPECT_FALSE(r.created);
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE id = ?1", vod), 0);
  EXPECT_EQ(one("SELECT count(*) FROM marks WHERE vod_id = ?1", r.vod), 4);
  EXPECT_EQ(one("SELECT count(*) FROM stretches WHERE vod_id = ?1", r.vod), 1);
}

// No chat and an empty chat are different: without one the downloaded lines stay, while an
// ImportChat with no lines clears them.
TEST_F(Import, ChatIsReplacedOnlyWhenOneCameWithTheFile) {
  int64_t vod = add_listed_vod({.platform_id = "v8"});
  add_chat(vod, 1, "old", "downloaded line");
  import(twitch_file("v8"));
  EXPECT_EQ(rows("SELECT author FROM chat"), "old\n");

  // All the chat columns are filled first, so that the import has something to reset: the state
  // becomes done, and the error, resume point and slices become NULL. The library holds a single
  // VOD, so no WHERE is needed.
  lib.prepare("UPDATE vods SET chat = 'failed', chat_error = 'x', chat_resume = 'r', chat_slices = '[1]'").run();
  import(twitch_file("v8"), ImportChat{});
  EXPECT_EQ(one("SELECT count(*) FROM chat"), 0);
  EXPECT_EQ(rows("SELECT chat, chat_error, chat_resume, chat_slices FROM vods"), "done|~|~|~\n");

  std::vector<ChatMessage> lines(3);
  lines[0].author = "a";
  // The stored text joins the parts, with an emote standing as its name: "hi " and Kappa give "hi
  // Kappa".
  lines[0].parts = {ChatText{"hi "}, ChatEmote{"Kappa", "https://x/k.png"}};
  lines[1].author = "b";
  lines[1].color = "#fff";
  lines[1].amount = 5;
  lines[1].event_time = 2;
  lines[1].kind = ChatKind::Tip;
  lines[2].author = "c";
  // The lines in hand, then those staged before, in order; the staging is used up.
  const int64_t staged = begin_chat_staging(lib);
  // The third line is staged under its own key, while the first two are passed directly to the
  // import below. The result must still read a, b, c.
  stage_imported_chat(lib, staged, std::span(lines).subspan(2));
  // A second staging that the import is not told about. Its line must still be there afterwards,
  // which shows that only the key passed in is used up.
  const int64_t other = begin_chat_staging(lib);
  stage_imported_chat(lib, other, std::span(lines).first(1));
  lib.prepare("UPDATE vods SET chat = 'failed'").run();
  import(twitch_file("v8"), ImportChat{std::span(lines).first(2), staged});
  EXPECT_EQ(rows("SELECT chat, chat_error FROM vods"), "done|~\n");
  EXPECT_EQ(rows("SELECT staging, author FROM temp.imported_chat"), std::to_string(other) + "|a\n");
  EXPECT_EQ(rows("SELECT author, color, text, parts, kind, amount, event_time FROM chat ORDER BY id"),
            "a|~|hi Kappa|[{\"type\":\"text\",\"text\":\"hi \"},{\"type\":\"emote\",\"name\":\"Kappa\",\"url\":"
            "\"https://x/k.png\"}]|message|~|~\n"
            "b|#fff||[]|tip|5.0|2.0\n"
            "c|~||[]|message|~|~\n");
}

// The staged lines live only on the importing connection: one that ends before the import
// (the program quit or was killed) leaves nothing of them in the library.
TEST_F(Import, AStagedChatIsOutsideTheLibraryUntilTheImportTakesItIn) {
  int64_t vod = add_listed_vod({.platform_id = "v9"});
  add_chat(vod, 1, "old", "downloaded line");
  std::vector<ChatMessage> lines(2);
  lines[0].author = lines[1].author = "file";
  {
    // A connection of its own, closed at the end of this block without importing anything.
    Library importer = open_library(folders);
    const int64_t key = begin_chat_staging(importer);
    in_transaction(importer, [&](Library& l) { stage_imported_chat(l, key, lines); });
    // Read through the test's other connection after the staging transaction has finished: even
    // committed, the staged lines don't touch the library's chat.
    EXPECT_EQ(rows("SELECT author FROM chat"), "old\n");
  }
  EXPECT_EQ(rows("SELECT author FROM chat"), "old\n");
  // In SQLite a temporary table belongs to the connection that made it. This new one has begun no
  // staging, so even the table's name is unknown to it.
  Library later = open_library(folders);
  EXPECT_NE(error_of([&] { later.exec("SELECT count(*) FROM temp.imported_chat"); }).find("no such table"),
            std::string::npos);
}

}  // namespace
}  // namespace larkspool
