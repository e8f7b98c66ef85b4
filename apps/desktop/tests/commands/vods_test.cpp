// The library's listing, order and name suggestions, at the command boundary.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/fixtures.h"
#include "apps/desktop/tests/vods_fixture.h"
#include "core/files.h"
#include "shell/tests/recorded.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
using Vods = testing::VodsFixture;

// Checks what the library commands answer and store. Some tests send a command by name through the
// dispatcher with this helper, which waits for the reply and returns its raw text, so argument
// errors and the exact JSON show. The others call the command functions directly and read the
// database afterwards. Both ways work on the one state the fixture provides, with rows the test
// has put there first.
std::string answer_of(std::shared_ptr<AppState> state, const std::string& name, Json args = Json::object()) {
  auto app = testing::test_app();
  app.manage(state);
  auto r = std::make_shared<larkspool::shell::testing::Recorded>();
  auto req = larkspool::shell::testing::recorded_request(name, r, std::move(args));
  EXPECT_TRUE(dispatch_command(app, req));
  EXPECT_TRUE(r->wait());
  return r->body;
}

TEST_F(Vods, ListVodsAnswersEveryListedRecordWithAllItsKeysInOrder) {
  // The last argument is the place in the library: 5 here and 7 for the bare VOD, which gives the
  // order of the answer.
  int64_t full =
      add_listed_vod({.title = "Full \"one\"", .duration = 3600.5, .platform_id = "v1", .channel = "Abby"}, 5);
  // Several values are chosen for how they are read back: the unknown chat state comes out as
  // pending, an m4a file counts as media with sound only, and the two annotation versions count as
  // equal although one has the W/ prefix, quotes and a capital.
  lib.prepare(
         "UPDATE vods SET url = 'https://www.twitch.tv/videos/1', channel_login = 'abby', channel_url = "
         "'https://www.twitch.tv/abby',"
         " thumbnail = 'https://t/1.jpg', published = '2024-01-02', started_at = '2024-01-02T03:04:05Z', added_at = "
         "1700000000,"
         " note = 'cpu', thumb = '1-5.jpg', video_ext = 'm4a', chat = 'weird', chat_error = 'no', annotations = "
         "'available',"
         " annotations_version = 'W/\"Ab\"', annotations_imported = 'ab' WHERE id = ?1")
      .bind(1, full)
      .run();
  add_stretch(full, 0, 100, "done", "parakeet-tdt-0.6b-v3-int8wo");
  // One finished and one failed stretch make the VOD "some" transcribed with status error, and the
  // error text comes from the failed one.
  add_stretch(full, 100, std::nullopt, "error", std::nullopt, std::nullopt, "It broke.");
  add_segment(full, 1, 2, "hi");
  int64_t bare = add_listed_vod({.duration = std::nullopt, .platform_id = "v2"}, 7);
  // This VOD must not appear in the answer, as it is not listed.
  add_vod({.platform_id = "unlisted"});
  // A download of the bare VOD's file that was cut short.
  fs::create_directories(folders.storage / "work");
  // The file alone does not make the VOD partial. The answer below still says false, because
  // nothing is waiting for the download.
  std::ofstream(folders.storage / "work" / (std::to_string(bare) + ".mp4.part")) << "x";
  lib.prepare("UPDATE vods SET added_at = 5 WHERE id = ?1").bind(1, bare).run();

  // Read now, while the failed stretch is the newest one. The stretch queued later would change
  // the maximum.
  const std::string id = std::to_string(full), stretch = std::to_string(one("SELECT max(id) FROM stretches"));
  // The whole text is compared, so the order of the keys, the nulls and number forms such as 0.0
  // all count.
  EXPECT_EQ(answer_of(state, "list_vods"),
            "[{\"id\":" + id +
                ",\"platform\":\"twitch\",\"platform_id\":\"v1\",\"url\":\"https://www.twitch.tv/videos/1\","
                "\"title\":\"Full \\\"one\\\"\",\"channel\":\"Abby\",\"channel_login\":\"abby\","
                "\"channel_url\":\"https://www.twitch.tv/abby\",\"duration\":3600.5,\"thumbnail\":\"https://t/1.jpg\","
                "\"published\":\"2024-01-02\",\"started_at\":\"2024-01-02T03:04:05Z\",\"status\":\"error\","
                "\"progress\":0.25,\"error\":\"It broke.\",\"stretch\":" +
                stretch +
                ",\"transcribed\":\"some\",\"waiting\":0,\"added_at\":1700000000,\"note\":\"cpu\","
                "\"thumb\":\"1-5.jpg\",\"source_path\":null,\"received\":false,\"media\":true,\"audio_only\":true,"
                "\"outdated\":false,\"chat\":\"pending\",\"chat_error\":\"no\",\"listed\":true,"
                "\"annotations\":\"available\",\"annotations_newer\":false,\"partial\":false},"
                "{\"id\":" +
                std::to_string(bare) +
                ",\"platform\":\"twitch\",\"platform_id\":\"v2\",\"url\":\"https://example.com/v\","
                "\"title\":\"A stream\",\"channel\":null,\"channel_login\":null,\"channel_url\":null,\"duration\":null,"
                "\"thumbnail\":null,\"published\":null,\"started_at\":null,\"status\":\"none\",\"progress\":0.0,"
                "\"error\":null,\"stretch\":null,\"transcribed\":\"none\",\"waiting\":0,\"added_at\":5,\"note\":null,"
                "\"thumb\":null,\"source_path\":null,\"received\":false,\"media\":false,\"audio_only\":false,"
                "\"outdated\":false,\"chat\":\"pending\",\"chat_error\":null,\"listed\":true,"
                "\"annotations\":\"unknown\",\"annotations_newer\":false,\"partial\":false}]");

  // Waiting for its transcription, the bare VOD shows its cut-short download.
  add_stretch(bare, 0, std::nullopt, "queued");
  Json listed = larkspool::parse_json(cmd_list_vods_text(*state).text).root;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["partial"], true);
  EXPECT_EQ(listed[0]["partial"], false);  // it has a downloaded video
}

TEST_F(Vods, LibraryOrderListsVodsBeforeEditsAtOnePlaceAndReorderStoresTheListsOrder) {
  EXPECT_EQ(cmd_library_order(*state), Json::array());
  int64_t a = add_listed_vod({}, 1), b = add_listed_vod({}, 1);
  lib.exec("INSERT INTO clips (id, title, created_at, position) VALUES (900, 'edit', 0, 1)");
  // All three items stand at place 1. VODs come before the edit, and of the two VODs the one added
  // later comes first.
  EXPECT_EQ(larkspool::write_json(cmd_library_order(*state)), "[{\"kind\":\"vod\",\"id\":" + std::to_string(b) +
                                                                  "},{\"kind\":\"vod\",\"id\":" + std::to_string(a) +
                                                                  "},{\"kind\":\"edit\",\"id\":900}]");

  // An edit item naming a VOD's whole clip, and an id naming nothing, change nothing.
  cmd_reorder_library(
      *state, {{Doc::Kind::edit, 900}, {Doc::Kind::vod, a}, {Doc::Kind::edit, whole_clip(b)}, {Doc::Kind::vod, 12345}});
  // An item's place is its index in the list sent: the edit gets 0 and the first VOD 1. The second
  // VOD keeps its old 1, since the item that names its clip as an edit is passed over.
  EXPECT_EQ(one("SELECT position FROM clips WHERE id = 900"), 0);
  EXPECT_EQ(one("SELECT position FROM clips WHERE whole_of = ?1", a), 1);
  EXPECT_EQ(one("SELECT position FROM clips WHERE whole_of = ?1", b), 1);

  // In turn: an unknown kind, a missing id, an id with a fraction, a bare number in place of an
  // item (2^63, one more than an int64_t can hold) and an object in place of the list.
  for (const Json& bad :
       {Json::array({{{"kind", "clip"}, {"id", 1}}}), Json::array({{{"kind", "vod"}}}),
        Json::array({{{"kind", "vod"}, {"id", 1.5}}}), Json::array({Json(uint64_t(1) << 63)}), Json::object()}) {
    std::string answer = answer_of(state, "reorder_library", Json{{"items", bad}});
    EXPECT_TRUE(answer.starts_with("invalid args `items` for command `reorder_library`")) << answer;
  }
  // The place set earlier is still there, so a refused call stored nothing.
  EXPECT_EQ(one("SELECT position FROM clips WHERE id = 900"), 0);
}

TEST_F(Vods, AuthorSuggestionsOfferChannelsFirstWithTheirMessagesThenOtherAuthors) {
  int64_t v = add_listed_vod({.channel = "Abby"});
  int64_t other = add_listed_vod({.channel = "Abel"});
  // The author is written in lower case and the channel as Abby. They count as one, so these
  // twelve messages appear under the channel and not as a second entry.
  for (int i = 0; i < 12; ++i) add_chat(v, i, "abby", "hi");
  for (int i = 0; i < 3; ++i) add_chat(v, i, "abe", "hi");
  add_chat(other, 1, "abe", "yo");
  add_chat(v, 1, "\xC3\x89lise", "hi");  // Élise

  auto names = [&](std::string prefix, std::optional<int64_t> vod = std::nullopt) {
    return larkspool::write_json(cmd_author_suggestions(*state, prefix, vod));
  };
  // The prefix is trimmed and its case ignored. Abel is offered with no messages and still stands
  // before abe, whose 4 are the 3 in one VOD and the 1 in the other.
  EXPECT_EQ(names("  ab \t"),
            R"([{"name":"Abby","streamer":true,"messages":12},{"name":"Abel","streamer":true,"messages":0},)"
            R"({"name":"abe","streamer":false,"messages":4}])");
  // With a VOD given, only its own channel and messages count: Abel drops out and abe falls from 4
  // to 3.
  EXPECT_EQ(names("ab", v),
            R"([{"name":"Abby","streamer":true,"messages":12},{"name":"abe","streamer":false,"messages":3}])");
  EXPECT_EQ(names("\xC3\xA9"), "[]");  // é does not begin É
  EXPECT_EQ(names("zz"), "[]");

  // Eight channels fill the list; an author still counts for its channel.
  for (int i = 0; i < 8; ++i) add_listed_vod({.channel = "Ch" + std::to_string(i)});
  add_chat(v, 2, "ch3", "x");
  add_chat(v, 2, "chatter", "x");
  Json full = cmd_author_suggestions(*state, "ch", std::nullopt);
  ASSERT_EQ(full.size(), 8u);
  EXPECT_EQ(full[3]["messages"], 1);
  for (const auto& e : full) EXPECT_TRUE(e["streamer"].get<bool>());
}

// Comparing the raw answer pins the order as well as the entries, so a moved extension fails here
// just as a missing one does.
TEST_F(Vods, MediaExtensionsAreTheFifteenInTheirOrder) {
  EXPECT_EQ(answer_of(state, "media_extensions"),
            R"(["mp4","m4v","mkv","webm","mov","avi","ts","flv","mp3","m4a","aac","wav","flac","ogg","opus"])");
}

}  // namespace
}  // namespace larkspool::desktop
