/*
 * Runs whole Twitch and Kick chat downloads against fake sites and a real database, and looks at
 * the rows and the slice positions they leave. A download is split into slices, each with its own
 * position in vods.chat_slices, stored along with the messages. The resume tests cancel a run from
 * the fake's page callback, call new_store(), and run again on the same database. The others cover
 * unusable saved state, failures that must leave old chat alone, and where a Kick VOD's start time
 * comes from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/chat/sliced_chat.h"
#include "core/chat/slices.h"
#include "core/chat/tests/download_fixture.h"
#include "core/chat/tests/kick_fake.h"
#include "core/chat/tests/twitch_fake.h"
#include "tests/support/errors.h"

using namespace larkspool;
using namespace larkspool::testing;

namespace {

struct Sliced : ::testing::Test, ChatDownload {
  ChatOutcome run() { return download_sliced_chat(net, vod(), cancel, store, progress); }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    // The id breaks ties between rows of the same time, so the order is fixed.
    std::string all = t.dump("SELECT text FROM chat WHERE vod_id = " + std::to_string(vod_id) + " ORDER BY time, id");
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      // A row dumps as "c0|" and a line end: with at = 0 and end = 3 this takes two characters,
      // "c0".
      out.push_back(all.substr(at, end - at - 1));  // without the row's closing "|"
      at = end + 1;
    }
    return out;
  }
  std::string slices() { return t.text_of("SELECT chat_slices FROM vods WHERE id = ?1", vod_id); }
};

// An interrupted download leaves its batches and every slice's position; the next one goes on
// from them and stores every line once, also those its pages bring again.
TEST_F(Sliced, ATwitchDownloadCanceledAfterItsFirstPagesResumesWithoutDuplicates) {
  TwitchFake site{https};
  set_vod("twitch", "v42", "https://www.twitch.tv/videos/42", 1500);
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) {
    // The offsets run 0, 50.3, 100.6, 150 and so on to 1450.6. With 1500 s in two slices the
    // border is 750, which comment 15 meets exactly, so each slice has 15 comments.
    const double offset = i * 50 + (i % 3) * 0.3;  // three comments in some seconds' pages
    ids.push_back("c" + std::to_string(i));
    site.comments.push_back(twitch_node(ids.back(), offset, "Foo", ids.back()));
  }
  bool first_slice_asked = false, second_slice_asked = false;  // set under the fake's lock
  site.on_page = [&](size_t pages, int64_t offset) {
    (offset < 750 ? first_slice_asked : second_slice_asked) = true;
    // Both slices' threads asked, whichever came first on a busy machine.
    if (pages >= 3 && first_slice_asked && second_slice_asked) raise_flag(cancel);
  };
  EXPECT_TRUE(is_canceled(thrown_by([&] { run(); })));
  // Copied before the second run, whose requests would be added to the same list.
  const std::vector<int64_t> first = site.asked_offsets();
  auto first_in = [&](int64_t from, int64_t to) {
    // Slices run on threads of their own, so their requests mix in any order; the first one within
    // a window is still that slice's first page.
    auto it = std::find_if(first.begin(), first.end(), [&](int64_t o) { return o >= from && o < to; });
    return it == first.end() ? int64_t(-1) : *it;
  };
  EXPECT_EQ(first_in(0, 750), 0);  // each slice's first page is at its start
  EXPECT_EQ(first_in(750, 1 << 30), 750);
  EXPECT_EQ(parse_json(slices()).root.size(), 2u);
  // If every row were stored already, the second run would have nothing left to resume and the
  // test would prove nothing.
  EXPECT_LT(texts().size(), ids.size());

  // Without this the callback would raise the flag again during the second run.
  site.on_page = nullptr;
  new_store();
  EXPECT_EQ(run(), ChatOutcome::Done);
  std::vector<std::string> got = texts();
  // Sorted as text on both sides, where "c10" comes before "c2". Comparing whole lists finds a
  // doubled line as well as a lost one.
  std::sort(got.begin(), got.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(got, ids);
  EXPECT_EQ(parse_json(slices()).root, Json::array({twitch_slice_done, twitch_slice_done}));
  EXPECT_EQ(fractions.back(), 1);
}

// A stored state for another slice count, or one that can't be read, starts the download
// over: never a failure for good.
TEST_F(Sliced, AStoredStateForAnotherSliceCountStartsAfresh) {
  TwitchFake site{https};
  set_vod("twitch", "42", "https://www.twitch.tv/videos/42", 1500);
  site.comments.push_back(twitch_node("c1", 5, "Foo", "new"));
  // Three positions where a VOD of 1500 s has two slices, then broken JSON, then JSON that is no
  // list.
  for (const char* saved : {"[1,2,3]", "[1,", "{}"}) {
    // This row stands for the chat of the earlier download. Starting afresh must remove it, so
    // that just "new" remains below.
    store_chat_slice(store, {ChatMessage{{3, "old", std::nullopt, {ChatText{"old"}}}}}, {});
    // Written past the store, since the store itself would not write such a state. The new_store()
    // that follows comes after the change, so the run meets it.
    t.lib.prepare("UPDATE vods SET chat_slices = ?2 WHERE id = ?1").bind_all(vod_id, saved).run();
    new_store();
    stderr_of([&] { EXPECT_EQ(run(), ChatOutcome::Done) << saved; });
    EXPECT_EQ(texts(), (std::vector<std::string>{"new"})) << saved;
    new_store();
  }
}

TEST_F(Sliced, ATwitchClipWithoutAVideoHasNoChat) {
  TwitchFake site{https};
  // The clip has an offset but names no video, so there is no chat to look up. That is an outcome
  // of None, not an error.
  site.clip = {{"durationSeconds", 30}, {"videoOffsetSeconds", 12}};
  set_vod("twitch", "SomeClip-abc", "https://clips.twitch.tv/SomeClip-abc", 30);
  EXPECT_EQ(run(), ChatOutcome::None);
}

TEST_F(Sliced, AFailedRetryKeepsTheOldChat) {
  TwitchFake site{https};
  // The fake now answers null for the video, so the run fails before it has a first batch, and old
  // rows are replaced only when there is something to store.
  site.video = nullptr;
  set_vod("twitch", "42", "https://www.twitch.tv/videos/42", 100);
  store_chat_slice(store, {ChatMessage{{3, "old", std::nullopt, {ChatText{"kept"}}}}}, {});
  new_store();
  EXPECT_EQ(error_of([&] { run(); }), "Twitch says this VOD doesn't exist. It may have been deleted.");
  EXPECT_EQ(texts(), (std::vector<std::string>{"kept"}));
}

// A Kick VOD of 1300 s on the same fixture. `site` registers its routes on the https of the base,
// which is built before it.
struct KickSliced : Sliced {
  KickFake site{https, kick_v7_id};
  // The same moment as the playlist_date the tests set, so a message at start + 10 must be stored
  // with time 10.
  static constexpr double start = 1704164645;  // 2024-01-02T03:04:05Z
  KickSliced() { set_vod("kick", kick_v7_id, "https://kick.com/someone/videos/" + kick_v7_id, 1300); }
  std::string times_kinds() {
    return t.dump("SELECT time, kind, author FROM chat WHERE vod_id = " + std::to_string(vod_id) +
                  " ORDER BY time, id");
  }
};

TEST_F(KickSliced, TimesCountFromTheRenditionsProgramDateTimeAndKickBotRenewalsCountOnce) {
  site.playlist_date = "2024-01-02T03:04:05Z";
  // The celebration carries its own time, which can lie well before the message that shows it.
  auto celebration = [](double at) {
    return Json{{"celebration", {{"type", "subscription_renewed"}, {"created_at", format_utc_time(at)}}}};
  };
  // Messages at -5 and 1301 fall outside the VOD and are dropped, while the one at exactly 1300 is
  // kept. Ann's renewal at 470 is followed by KickBot's line at 560, so the bot's line counts as
  // the sub and hers stays a plain message. Bob's counts as a sub itself, beside the bot's. The
  // bot is known by its name in either case.
  site.messages = {
      kick_message("a", start - 5, "early", "x"),
      kick_message("b", start + 10, "ann", "hi"),
      kick_message("c", start + 500, "ann", "renewed!", celebration(start + 470)),
      kick_message("d", start + 560, "KickBot", "Thanks @ann has subbed for 3 months"),
      kick_message("e", start + 649, "bob", "renewed!", celebration(start + 300)),
      kick_message("f", start + 650, "kickbot", "bob has subbed, thanks @bob"),
      kick_message("g", start + 1300, "ann", "last"),
      kick_message("h", start + 1301, "late", "x"),
  };
  EXPECT_EQ(run(), ChatOutcome::Done);
  EXPECT_EQ(times_kinds(),
            "10.0|message|ann|\n"
            "500.0|message|ann|\n"  // its renewal was announced by KickBot
            "560.0|sub|KickBot|\n"
            "649.0|sub|bob|\n"  // the announcement has "@bob" only at its end
            "650.0|sub|kickbot|\n"
            "1300.0|message|ann|\n");
}

TEST_F(KickSliced, WithoutAPlaylistTheStartComesFromTheVersionSevenId) {
  site.with_playlist = false;
  // The fake's messages have whole seconds, but the id's start has a fraction: 1705272622.157. A
  // message at 1705272642 is therefore stored at 19.843, not at 20.
  const double whole = std::floor(kick_v7_start);
  site.messages = {kick_message("a", whole + 20, "ann", "hi")};
  EXPECT_EQ(run(), ChatOutcome::Done);
  EXPECT_NEAR(std::stod(t.text_of("SELECT time FROM chat WHERE vod_id = ?1", vod_id)), whole + 20 - kick_v7_start,
              1e-6);
}

TEST_F(KickSliced, APlaybackLinkToAPrivateAddressIsNotFetched) {
  site.playback_url = "https://127.0.0.1:9/master.m3u8";
  site.messages = {kick_message("a", std::floor(kick_v7_start) + 20, "ann", "hi")};
  // Failing to find the start in the playlist is logged and not fatal: the start is then taken
  // from the id and the chat is still stored.
  const std::string log = stderr_of([&] { EXPECT_EQ(run(), ChatOutcome::Done); });
  EXPECT_TRUE(log.starts_with("Kick VOD " + std::to_string(vod_id) + "'s start time: ")) << log;
  EXPECT_EQ(texts().size(), 1u);
}

// Whether a history page holds the message at its cursor again or only those before it, a
// resumed download deletes nothing it stored and stores every message once.
struct KickResume : KickSliced, ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Cursor, KickResume, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PagesBeforeIt" : "PagesAtIt"; });

TEST_P(KickResume, AResumedDownloadStoresTheMessageAtTheCursorOnce) {
  // False makes a page bring the message at the cursor again, true makes it begin just before it.
  site.before_cursor = GetParam();
  site.playlist_date = "2024-01-02T03:04:05Z";
  std::vector<std::string> ids;
  // The last of the 26 messages is at 25 * 50 = 1250, so all lie within the 1300 s.
  for (int i = 0; i < 26; ++i) {
    ids.push_back("k" + std::to_string(i));
    site.messages.push_back(kick_message(ids.back(), start + i * 50, "ann", ids.back()));
  }
  site.on_page = [&](size_t pages) {
    if (pages == 3) raise_flag(cancel);
  };
  EXPECT_TRUE(is_canceled(thrown_by([&] { run(); })));
  EXPECT_EQ(parse_json(slices()).root.size(), 2u);
  const std::string rows_of_vod = "SELECT id, text FROM chat WHERE vod_id = " + std::to_string(vod_id);
  const std::string stored = t.dump(rows_of_vod + " ORDER BY id");
  // With nothing stored before the cancel, the comparison at the end would hold for no reason.
  ASSERT_FALSE(stored.empty());
  // Marks the rows of the first run: those the resumed run adds get higher ids.
  const int64_t last_stored = t.one("SELECT max(id) FROM chat");
  site.on_page = nullptr;
  new_store();
  EXPECT_EQ(run(), ChatOutcome::Done);
  std::vector<std::string> got = texts();
  std::sort(got.begin(), got.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(got, ids);
  // The same ids with the same texts show that the old rows were left in place, not deleted and
  // written again.
  EXPECT_EQ(t.dump(rows_of_vod + " AND id <= " + std::to_string(last_stored) + " ORDER BY id"), stored);
}

TEST_F(KickSliced, APlaybackAnswerOtherThanOkFails) {
  // Replaces the playback route the fixture set up, so the run fails at its first question.
  https.route("POST", "/api/v1/stream/" + kick_v7_id + "/playback", [](const FakeRequest&) {
    return ChatFakes::json({{"message", "busy"}}, 503);
  });
  EXPECT_EQ(error_of([&] { run(); }), "Kick isn't responding right now (503). Try again later.");
}

TEST(KickStart, ComesFromAVersionSevenUuid) {
  EXPECT_EQ(kick_start_from_id(kick_v7_id), kick_v7_start);
  // The same digits but for the 4 that opens the third group; the leading ones are a time in
  // version 7 alone.
  EXPECT_EQ(kick_start_from_id("018d0a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"), std::nullopt);  // version 4
  EXPECT_EQ(kick_start_from_id("12345"), std::nullopt);
}

}  // namespace
