// The chat commands through the dispatch, over a seeded library.
#include <filesystem>
#include <fstream>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/layers.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {
namespace {
using larkspool::flicks_from_seconds;
using larkspool::Json;

struct ChatCommands : testing::AppStateTest {
  int64_t vod = add_listed_vod();
  // The line is stored first and its kind set afterwards, because the helper takes no kind. The id
  // is returned so that tests can name lines exactly.
  int64_t chat(double time, const std::string& text, const std::string& kind = "message") {
    int64_t id = add_chat(vod, time, "ann", text);
    lib.prepare("UPDATE chat SET kind = ?2 WHERE id = ?1").bind_all(id, kind).run();
    return id;
  }
  // A failing command is reported with its body and gives null back, so the text of an error is
  // not parsed as an answer.
  Json ok(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body;
    return a.status == 200 ? larkspool::parse_json(a.body).root : Json();
  }
  static std::vector<int64_t> ids(const Json& window) {
    std::vector<int64_t> out;
    for (const auto& m : window["messages"]) out.push_back(m["id"].get<int64_t>());
    return out;
  }
};

TEST_F(ChatCommands, WindowsHoldTheirRangesFirstLinesAndCountThemAll) {
  int64_t at_start = chat(10, "a"), later = chat(15, "b"), same_time = chat(15, "c");
  chat(20, "at the end");
  // The start of a range is in and its end is out: the line at 10 counts for [10, 20) and the one
  // at 20 doesn't, giving a total of 3 with the first 2 listed. A range that runs backwards is
  // empty, not an error. Lines at the same time keep the order they were added in.
  Json w = ok("chat_windows", {{"vodId", vod}, {"ranges", {{10, 20}, {20, 10}, {10.5, 15.5}}}, {"cap", 2}});
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(ids(w[0]), (std::vector<int64_t>{at_start, later}));
  EXPECT_EQ(w[0]["total"], 3);
  EXPECT_EQ(ids(w[1]), std::vector<int64_t>{});
  EXPECT_EQ(w[1]["total"], 0);
  EXPECT_EQ(ids(w[2]), (std::vector<int64_t>{later, same_time}));
  EXPECT_FALSE(w[0]["messages"][0].contains("platform"));
  EXPECT_TRUE(w[0]["messages"][0]["color"].is_null());

  // A cap of 0 still counts the lines, so a caller can ask for totals alone.
  Json none = ok("chat_windows", {{"vodId", vod}, {"ranges", {{0, 100}}}, {"cap", 0}});
  EXPECT_EQ(none[0]["messages"].size(), 0u);
  EXPECT_EQ(none[0]["total"], 4);
  EXPECT_EQ(ok("chat_windows", {{"vodId", vod}, {"ranges", Json::array()}, {"cap", 5}}), Json::array());

  // A range has to be exactly two numbers, and the ranges a list of such pairs. The error names
  // the argument, so the test looks for it in the body.
  for (Json bad : {Json{{1}}, Json{{1, 2, 3}}, Json{{"a", 2}}, Json{3}, Json("x")}) {
    auto a = call("chat_windows", {{"vodId", vod}, {"ranges", bad}, {"cap", 5}});
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_NE(a.body.find("`ranges`"), std::string::npos) << a.body;
  }
  EXPECT_EQ(call("chat_windows", {{"vodId", vod}, {"ranges", Json::array()}, {"cap", -1}}).status, 400);
}

TEST_F(ChatCommands, OverviewBinsEveryLineAndListsTheSpecialOnes) {
  chat(-5, "before");
  chat(50, "middle");
  chat(100, "at the end");
  int64_t sub = chat(60, "thanks", "sub");
  // Four bins over 100 seconds are 25 seconds each. The lines at 50 and 60 fall in the third; the
  // one at -5 goes into the first, and the one at 100, just past the last bin, into the last. So
  // the bins add up to the count.
  Json o = ok("chat_overview", {{"vodId", vod}, {"duration", 100}, {"bins", 4}});
  EXPECT_EQ(o["count"], 4);
  EXPECT_EQ(o["histogram"], Json({1, 0, 2, 1}));
  ASSERT_EQ(o["events"].size(), 1u);
  EXPECT_EQ(o["events"][0]["id"], sub);
  EXPECT_EQ(o["events"][0]["kind"], "sub");

  // No bins give an empty histogram and a length of 0 gives bins of zeros, while the count stays 4
  // in both. Events that were not asked for are null, unlike an empty list, which would mean there
  // are none.
  Json table[][2] = {
      {{{"duration", 100}, {"bins", 0}, {"events", false}},
       {{"count", 4}, {"histogram", Json::array()}, {"events", nullptr}}},
      {{{"duration", 0}, {"bins", 2}, {"events", false}}, {{"count", 4}, {"histogram", {0, 0}}, {"events", nullptr}}},
  };
  for (auto& [args, expected] : table) {
    Json a = args;
    a["vodId"] = vod;
    EXPECT_EQ(ok("chat_overview", a), expected) << args;
  }
  // The number of bins is capped at 10000, so a larger request gets a shorter histogram and no
  // error.
  EXPECT_EQ(
      ok("chat_overview", {{"vodId", vod}, {"duration", 100}, {"bins", 20000}, {"events", false}})["histogram"].size(),
      10000u);
}

TEST_F(ChatCommands, MatchesFindTermsAsTheIndexHoldsThemInThisVodOnly) {
  int64_t cafe = chat(1, "Un CAFÉ noir"), laugh = chat(2, "ха ха Смешно"), phrase = chat(3, "good game everyone");
  chat(4, "game good");
  int64_t other = add_listed_vod();
  add_chat(other, 1, "bob", "cafe");
  // Each entry is a list of alternatives and gets its own list of hits, as pairs of id and time in
  // time order. Case and accents are ignored, so cafe finds CAFÉ; "good game" needs its words in
  // that order and skips "game good". An entry that is empty or holds nothing but punctuation
  // finds nothing.
  Json m = ok("chat_matches",
              {{"vodId", vod}, {"terms", {{"cafe"}, {"смешно", "cafe"}, {"good game"}, Json::array(), {":)", "!!"}}}});
  EXPECT_EQ(m, Json({{{cafe, 1.0}}, {{cafe, 1.0}, {laugh, 2.0}}, {{phrase, 3.0}}, Json::array(), Json::array()}));
  EXPECT_EQ(call("chat_matches", {{"vodId", vod}, {"terms", {{1}}}}).status, 400);
}

TEST_F(ChatCommands, AnEditsChatFollowsItsTimeLineWithStruckPartsOutAndRepeatsOnce) {
  auto clock = larkspool::system_clock();
  for (double t : {5.0, 12.0, 25.0, 35.0}) add_chat(vod, t, "ann", "line");
  // A special kind for the line at 35, so that the overview below has an event to list at both of
  // its uses.
  lib.prepare("UPDATE chat SET kind = 'tip' WHERE vod_id = ?1 AND time = 35").bind_all(vod).run();
  int64_t edit = larkspool::insert_clip(lib, "Edit", std::nullopt, *clock);
  // [0, 40) with [10, 20) struck, then [30, 40) again: the edit runs 30 + 10 s.
  larkspool::insert_root_piece(lib, edit, vod, 0, flicks_from_seconds(40), "a",
                               {{flicks_from_seconds(10), flicks_from_seconds(20)}});
  // This piece begins at second 30 of the edit, after the 30 seconds left of the first. The line
  // at 25 moves to 15, and the one at 35 falls at 35 - 10 = 25 and again at 30 + 5 = 35.
  larkspool::insert_root_piece(lib, edit, vod, flicks_from_seconds(30), flicks_from_seconds(40), "b", {});

  Json w = ok("edit_chat_windows", {{"id", edit}, {"ranges", {{0, 40}}}, {"cap", 10}});
  std::vector<double> times;
  for (const auto& l : w[0]["messages"]) times.push_back(l["time"].get<double>());
  EXPECT_EQ(times, (std::vector<double>{5, 15, 25}));  // 12 was struck; 35 once, at its first use
  EXPECT_EQ(w[0]["total"], 4);                         // 35 counted at both uses
  // Lines of an edit carry their platform, which the windows of a single VOD leave out.
  EXPECT_EQ(w[0]["messages"][0]["platform"], "twitch");

  Json o = ok("edit_chat_overview", {{"id", edit}, {"duration", 40}, {"bins", 4}});
  EXPECT_EQ(o["count"], 4);
  // The four places 5, 15, 25 and 35 fall into one bin of ten seconds each. The repeated line is
  // counted and listed at both uses here, where the window lists it once.
  EXPECT_EQ(o["histogram"], Json({1, 1, 1, 1}));
  ASSERT_EQ(o["events"].size(), 2u);
  EXPECT_EQ(o["events"][0]["time"], 25.0);
  EXPECT_EQ(o["events"][1]["time"], 35.0);
}

TEST_F(ChatCommands, TheTimelineIsStoredAsGivenAndABrokenFileReadsAsTheDefaults) {
  Json timeline = {{"layers",
                    {{{"id", "l1"},
                      {"name", "Laughs"},
                      {"color", "#fff"},
                      {"terms", {{{"text", "lol"}, {"emote", nullptr}}}},
                      {"visible", true},
                      {"channel", nullptr}}}},
                   {"events", {"sub"}},
                   {"marks", {{"user", true}, {"imported", false}}}};
  EXPECT_EQ(call("set_timeline", {{"timeline", timeline}}).body, "null");
  EXPECT_EQ(ok("get_timeline", Json::object()), timeline);
  std::filesystem::path file = larkspool::layers_file(folders);
  // The file is compared byte for byte, so the layout it is written in is part of what is checked.
  EXPECT_EQ(larkspool::read_file(file), larkspool::write_json_pretty(timeline));

  std::string before = larkspool::read_file(file);
  Json bad = timeline;
  // An unknown kind of event refuses the whole timeline, and the file must be left exactly as it
  // was.
  bad["events"] = {"shout"};
  EXPECT_EQ(call("set_timeline", {{"timeline", bad}}).status, 400);
  EXPECT_EQ(larkspool::read_file(file), before);

  // A bare list of layers is read as well, as the layers of a timeline. The stream is a temporary,
  // closed at the end of the statement, so the text is on disk before the command reads it.
  std::ofstream(file, std::ios::trunc) << "[" << larkspool::write_json(timeline["layers"][0]) << "]";
  EXPECT_EQ(ok("get_timeline", Json::object())["layers"], timeline["layers"]);
  std::ofstream(file, std::ios::trunc) << "{ broken";
  EXPECT_EQ(ok("get_timeline", Json::object()), larkspool::timeline_json(larkspool::default_timeline()));
}

TEST_F(ChatCommands, RetryingChatMakesItPendingAndQueuesTheVodEvenWhenThereIsNone) {
  auto [sender, queue] = larkspool::channel<int64_t>();
  *state->chat_queue.lock() = std::move(sender);
  lib.prepare("UPDATE vods SET chat = 'failed', chat_error = 'x' WHERE id = ?1").bind_all(vod).run();
  add_chat(vod, 1, "ann", "kept");
  EXPECT_EQ(call("retry_chat", {{"id", vod}}).body, "null");
  // No VOD has this id, yet the command answers as usual and queues it all the same, as the second
  // receive below shows.
  EXPECT_EQ(call("retry_chat", {{"id", 987654}}).body, "null");
  // A null state counts as pending, so the query folds the two together; the error has to be gone,
  // or it would be tacked on to the word.
  EXPECT_EQ(text_of("SELECT coalesce(chat, 'pending') || coalesce(chat_error, '') FROM vods WHERE id = ?1", vod),
            "pending");
  // The lines already there are kept: a retry doesn't clear them itself.
  EXPECT_EQ(one("SELECT count(*) FROM chat WHERE vod_id = ?1", vod), 1);
  EXPECT_EQ(queue.try_recv(), vod);
  EXPECT_EQ(queue.try_recv(), 987654);
}

// The page learns of the retry from the VOD's whole record, sent once (a download of its
// file that was cut short included), and of nothing for a VOD that is gone.
TEST_F(ChatCommands, RetryingChatSendsTheVodsRecordThroughTheStatesSink) {
  auto [sender, queue] = larkspool::channel<int64_t>();
  *state->chat_queue.lock() = std::move(sender);
  state->events = events.sink();
  lib.prepare("UPDATE vods SET chat = 'failed', chat_error = 'x' WHERE id = ?1").bind_all(vod).run();
  add_stretch(vod, 0, std::nullopt, "queued");
  std::filesystem::create_directories(folders.storage / "work");
  // A part file named after the VOD in the work folder is what marks a download as cut short.
  std::ofstream(folders.storage / "work" / (std::to_string(vod) + ".mp4.part")) << "x";
  EXPECT_EQ(call("retry_chat", {{"id", vod}}).body, "null");
  EXPECT_EQ(call("retry_chat", {{"id", 987654}}).body, "null");
  std::vector<Json> sent = events.named("vod");
  ASSERT_EQ(sent.size(), 1u);
  larkspool::Vod expected = *larkspool::get_vod(lib, vod);
  // The record read from the library doesn't know of the part file, so the flag is set by hand
  // before the two are compared.
  expected.partial = true;
  EXPECT_EQ(sent[0], larkspool::write_vod(expected));
  EXPECT_EQ(sent[0]["chat"], "pending");
  // One event in all, so neither the VOD that is gone nor the retry itself sent anything besides
  // the record.
  EXPECT_EQ(events.all().size(), 1u);
}

// One chat row the program cannot read fails the command that reads it, never the program:
// the commands after it, readers and writers alike, answer as usual.
TEST_F(ChatCommands, AnUnreadableChatRowFailsOnlyTheCommandThatReadsIt) {
  int64_t bad = chat(10, "hello there");
  // The list is never closed, so the parts can't be parsed, while the line's text is left as it
  // was and can still be searched for.
  lib.prepare("UPDATE chat SET parts = '[{\"type\": 7}' WHERE id = ?1").bind_all(bad).run();
  Json windows = {{"vodId", vod}, {"ranges", {{0, 100}}}, {"cap", 10}};
  testing::Answered first = call("chat_windows", windows);
  EXPECT_NE(first.status, 200);
  EXPECT_FALSE(first.body.empty());
  // Two rounds, because the unreadable row is read again in each: the second shows that a failure
  // doesn't spoil the commands that follow it. The same body must come back each time, and the
  // retry stands for the writers, which need the library's lock to be free.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(call("search", {{"query", "hello"}, {"filter", Json::object()}, {"typed", true}}).status, 200);
    testing::Answered listed = call("list_vods");
    EXPECT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(call("chat_windows", windows).body, first.body);
    EXPECT_EQ(call("retry_chat", {{"id", vod}}).status, 200);
  }
}

}  // namespace
}  // namespace larkspool::desktop
