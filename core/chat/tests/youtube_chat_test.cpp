/*
 * Tests YouTube chat from one replay line up to a whole download. live_chat_messages reads a JSON
 * line into messages, and LiveChatParser collects them and stores them in batches.
 * download_youtube_chat runs yt-dlp, here a scripted fake, and feeds the replay file it writes to
 * the parser. The old chat must stay until the new run has a result to store, and a cancel must
 * end the yt-dlp process too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <thread>
#include "core/chat/live_chat_parser.h"
#include "core/chat/tests/download_fixture.h"
#include "core/chat/youtube_chat.h"
#include "core/files.h"
#include "core/process/group_state.h"
#include "core/sites/messages.h"
#include "tests/support/errors.h"
#include "tests/support/fake_ytdlp.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

Json text_run(const std::string& text) { return {{"text", text}}; }

// One replay line with one action of the given item.
std::string line(double msec, const Json& item) {
  // The offset goes in as text, as the parser expects it; UnreadableLinesGiveNothing shows that a
  // plain number is refused.
  return write_json({{"replayChatItemAction",
                      {{"videoOffsetTimeMsec", json_number(msec)},
                       {"actions", Json::array({{{"addChatItemAction", {{"item", item}}}}})}}}});
}

Json renderer(const std::string& author, Json runs) {
  // The timestamp is in microseconds, so it reads as 1700000000.5 s.
  Json r = {{"authorName", {{"simpleText", author}}}, {"timestampUsec", "1700000000500000"}};
  // Null runs leave the message out, as for stickers and memberships that come without a text.
  if (!runs.is_null()) r["message"] = {{"runs", runs}};
  return r;
}

std::string text_line(double msec, const std::string& text) {
  return line(msec, {{"liveChatTextMessageRenderer", renderer("ann", Json::array({text_run(text)}))}});
}

TEST(LiveChatLine, RenderersGiveKindsTextsAndEmotes) {
  Json emoji = {{"emoji",
                 {{"shortcuts", {":wave:"}},
                  {"isCustomEmoji", true},
                  {"image", {{"thumbnails", Json::array({{{"url", "https://yt3.ggpht.com/w"}}})}}}}}};
  // An emoji that is not custom has its own character as id and becomes plain text.
  Json plain_emoji = {{"emoji", {{"emojiId", "\xF0\x9F\x98\x80"}, {"isCustomEmoji", false}}}};
  Json http_emoji = emoji;
  // An image link without https is not used, so this emoji falls back to its id, "W", as text.
  http_emoji["emoji"]["image"]["thumbnails"][0]["url"] = "http://yt3.ggpht.com/w";
  http_emoji["emoji"]["emojiId"] = "W";

  Json paid = renderer("bob", Json::array({text_run("thanks")}));
  paid["purchaseAmountText"] = {{"simpleText", "$5.00"}};
  Json sticker = renderer("cat", nullptr);
  // The literal is split because a hex escape takes every hex digit that follows: "\xAC2" would be
  // read as one number.
  sticker["purchaseAmountText"] = {{"simpleText",
                                    "\xE2\x82\xAC"
                                    "2.00"}};
  Json member = renderer("dan", nullptr);
  member["headerSubtext"] = {{"simpleText", "Welcome to the channel!"}};
  Json gift = renderer("eve", nullptr);
  gift["primaryText"] = {{"runs", Json::array({text_run("Gifted "), text_run("1,000 memberships")})}};

  struct Case {
    std::string line;
    ChatKind kind;
    std::vector<ChatPart> parts;
    std::optional<double> amount;
  };
  // Paid messages and stickers have their price put in front of the text and no amount, as the
  // price is a string with a currency. The gift's runs are joined first, and 1000 is then read
  // from "1,000 memberships". In the first case text next to text is merged into one part.
  const std::vector<Case> cases = {
      {line(61500, {{"liveChatTextMessageRenderer",
                     renderer("ann", Json::array({text_run("hi "), emoji, text_run("!"), plain_emoji, http_emoji}))}}),
       ChatKind::Message,
       {ChatText{"hi "}, ChatEmote{":wave:", "https://yt3.ggpht.com/w"}, ChatText{"!\xF0\x9F\x98\x80W"}},
       std::nullopt},
      {line(1000, {{"liveChatPaidMessageRenderer", paid}}), ChatKind::Tip, {ChatText{"$5.00 thanks"}}, std::nullopt},
      {line(1000, {{"liveChatPaidStickerRenderer", sticker}}),
       ChatKind::Tip,
       {ChatText{"\xE2\x82\xAC"
                 "2.00 Super Sticker"}},
       std::nullopt},
      {line(1000, {{"liveChatPaidStickerRenderer", renderer("cat", nullptr)}}),
       ChatKind::Tip,
       {ChatText{"Super Sticker"}},
       std::nullopt},
      {line(1000, {{"liveChatMembershipItemRenderer", member}}),
       ChatKind::Sub,
       {ChatText{"Welcome to the channel!"}},
       std::nullopt},
      {line(1000, {{"liveChatSponsorshipsGiftPurchaseAnnouncementRenderer",
                    {{"header", {{"liveChatSponsorshipsHeaderRenderer", gift}}}}}}),
       ChatKind::Gift,
       {ChatText{"Gifted 1,000 memberships"}},
       1000},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> got = live_chat_messages(c.line);
    // ASSERT, because got[0] below needs an element.
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].kind, c.kind) << c.line;
    EXPECT_EQ(got[0].parts, c.parts) << c.line;
    EXPECT_EQ(got[0].amount, c.amount) << c.line;
  }
  std::vector<ChatMessage> first = live_chat_messages(cases[0].line);
  // 61500 ms are 61.5 s.
  EXPECT_EQ(first[0].time, 61.5);
  EXPECT_EQ(first[0].sent_at, 1700000000.5);
  EXPECT_EQ(first[0].author, "ann");
}

TEST(LiveChatLine, UnreadableLinesGiveNothing) {
  Json numeric = parse_json(text_line(5, "x")).root;
  numeric["replayChatItemAction"]["videoOffsetTimeMsec"] = 5;
  for (const std::string& bad :
       {std::string("not json"), write_json(numeric), text_line(5, ""), std::string(R"({"other":1})")})
    EXPECT_TRUE(live_chat_messages(bad).empty()) << bad;
}

struct YouTube : ::testing::Test, ChatDownload {
  FakeYtDlp fake{t.dir / "bin"};
  // The runtime's name and path come back in the arguments as "deno:/opt/deno/deno".
  YtDlpTool tool{fake.program(), JsRuntime{"deno", "/opt/deno/deno"}};
  fs::path work = t.dir / "work";
  std::vector<int64_t> stored_counts;  // rows after every stored batch

  YouTube() {
    set_vod("youtube", "abc", "https://www.youtube.com/watch?v=abc", 100);
    // Counting in the callback shows how the rows grew from batch to batch, which the final count
    // would hide.
    store.notify = [this](ChatStore&) {
      stored_counts.push_back(t.one("SELECT count(*) FROM chat WHERE vod_id = ?1", vod_id));
    };
  }
  ChatOutcome run() { return download_youtube_chat(net, vod(), tool, work, cancel, store, progress); }
};

TEST_F(YouTube, ReadsTheReplayYtDlpWritesInBatchesOfFiveHundred) {
  std::string lines;
  // 1199 lines here and one more below make 1200: two full batches and a rest of 200 that is
  // stored when yt-dlp has ended.
  for (int i = 0; i < 1199; ++i) lines += text_line(i * 10, "m" + std::to_string(i)) + "\n";
  lines += text_line(120000, "late");  // past the duration, and without its line end
  // The replay grows under a ".part" name and is renamed when complete, so its lines must be found
  // under either name.
  fake.run(Json::array({{{"append", {"{base}.live_chat.json.part", lines}}},
                        {{"rename", {"{base}.live_chat.json.part", "{base}.live_chat.json"}}}}));
  store_chat_slice(store, {ChatMessage{{3, "old", std::nullopt, {ChatText{"old"}}}}}, {5});
  // Drops the count added by storing the old line, so that just the batches of run() are compared.
  stored_counts.clear();

  EXPECT_EQ(run(), ChatOutcome::Done);
  ASSERT_EQ(fake.calls().size(), 1u);
  const fs::path output = work / ("chat-" + std::to_string(vod_id));
  // The order matters as well. "--" ends the options, so a link can't be taken for one.
  EXPECT_EQ(fake.calls()[0],
            (std::vector<std::string>{"--ignore-config", "--no-plugin-dirs", "--js-runtimes", "deno:/opt/deno/deno",
                                      "--use-extractors", "default,-generic", "--skip-download", "--write-subs",
                                      "--sub-langs", "live_chat", "--no-playlist", "--no-warnings", "-o",
                                      output.string(), "--", "https://www.youtube.com/watch?v=abc"}));
  EXPECT_EQ(stored_counts, (std::vector<int64_t>{500, 1000, 1200}));  // the old line went with the first
  // This download has no slices to resume, so the old position 5 must be gone too.
  EXPECT_EQ(t.text_of("SELECT chat_slices FROM vods WHERE id = ?1", vod_id), "[]");
  ASSERT_FALSE(fractions.empty());
  // The line at 120 s of a 100 s video would give 1.2; progress is held at 0.999.
  EXPECT_EQ(fractions.back(), 0.999);
  for (double f : fractions) EXPECT_LE(f, 0.999);
  EXPECT_FALSE(fs::exists(output.string() + ".live_chat.json"));
}

TEST_F(YouTube, NoReplayFileMeansNoChat) {
  fake.run(Json::array({{{"err", "WARNING: no subtitles"}}}));
  // yt-dlp ended well but wrote no replay, so the VOD has no chat, which is not a failure.
  EXPECT_EQ(run(), ChatOutcome::None);
}

TEST_F(YouTube, AnEmptyReplayIsDoneWithoutLines) {
  store_chat_slice(store, {ChatMessage{{3, "old", std::nullopt, {ChatText{"old"}}}}}, {});
  fake.run(Json::array({{{"touch", "{base}.live_chat.json"}}}));
  // A file without lines is an answer, unlike no file at all: the chat is known to be empty, and
  // the old row goes.
  EXPECT_EQ(run(), ChatOutcome::Done);
  EXPECT_EQ(t.one("SELECT count(*) FROM chat WHERE vod_id = ?1", vod_id), 0);
}

TEST_F(YouTube, AFailedRunGivesTheClassifiedSentenceAndKeepsTheOldChat) {
  store_chat_slice(store, {ChatMessage{{3, "old", std::nullopt, {ChatText{"old"}}}}}, {});
  fake.run(Json::array({{{"err", "ERROR: HTTP Error 429: Too Many Requests"}}, {{"exit", 1}}}));
  std::string message;
  // The log is caught and dropped, while the message is carried out through the outer variable.
  stderr_of([&] { message = error_of([&] { run(); }); });
  EXPECT_EQ(message, std::string(sites_texts::site_limiting));
  // The run failed before anything was stored, so the old row is still there.
  EXPECT_EQ(t.one("SELECT count(*) FROM chat WHERE vod_id = ?1", vod_id), 1);
}

TEST_F(YouTube, ACancelKillsYtDlp) {
  // The fake writes its process id and then hangs, so run() can return only through the cancel.
  fake.run(Json::array({{{"pid", "pid"}}, {{"hang", true}}}));
  auto started = [&] { return fs::exists(fake.dir() / "pid"); };
  std::thread canceler([&] {
    // Raising the flag before the process is up would end run() with nothing to kill.
    poll_until(*system_clock(), std::chrono::seconds(30), std::chrono::milliseconds(10), started);
    raise_flag(cancel);
  });
  EXPECT_TRUE(is_canceled(thrown_by([&] { run(); })));
  // Joined before the ASSERT, which may leave the test: destroying a thread that is still joinable
  // ends the program.
  canceler.join();
  ASSERT_TRUE(started());
  const pid_t pid = std::stoi(*read_file_if_exists(fake.dir() / "pid"));
  // Polled, since the process group may take a moment to disappear after run() has returned.
  EXPECT_TRUE(poll_until(*system_clock(), std::chrono::seconds(30), std::chrono::milliseconds(10),
                         [&] { return process_group_gone(pid); }));
}

TEST_F(YouTube, WithoutYtDlpTheDownloaderIsMissing) {
  EXPECT_EQ(error_of([&] { download_youtube_chat(net, vod(), std::nullopt, work, cancel, store, progress); }),
            "The video downloader isn't installed yet.");
}

TEST(LiveChatParser, StoresAtFiveHundredLinesOrAfterASecond) {
  ChatDownload d;
  int stores = 0;
  d.store.notify = [&](ChatStore&) { ++stores; };
  LiveChatParser parser(d.store, d.clock, 100.0, d.progress);
  // One line short of a batch, with the clock standing still, so neither limit is met.
  for (int i = 0; i < 499; ++i) parser.parse_line(text_line(i, "m"));
  EXPECT_EQ(stores, 0);
  parser.parse_line(text_line(500, "m"));
  EXPECT_EQ(stores, 1);
  // Starts a new batch of one line, which then waits for the second to pass.
  parser.parse_line(text_line(501, "m"));
  d.clock.advance(std::chrono::seconds(1));
  parser.parse_line("not json");  // a line of nothing still stores what is due
  EXPECT_EQ(stores, 2);
  // The full batch of 500 and the single line stored for its age.
  EXPECT_EQ(d.t.one("SELECT count(*) FROM chat WHERE vod_id = ?1", d.vod_id), 501);
}

}  // namespace
