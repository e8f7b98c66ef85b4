// The emote commands: the chat's own emotes, and pictures from the allowed hosts only.
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/hosts.h"
#include "core/net/http.h"
#include "tests/support/https_fake.h"

namespace larkspool_lib {
namespace {
using larkspool::Json;
namespace fs = std::filesystem;

// The client is built from the fake's configuration, so the fake has to be declared first. The
// state only borrows the client's address, which sends the commands' fetches to the fake.
struct EmoteCommands : testing::AppStateTest {
  larkspool::testing::HttpsFake fake{{std::string(larkspool::kSevenTvImageHost)}};
  larkspool::HttpClient client{fake.client_config()};
  EmoteCommands() { state->chat_net.http = &client; }
  std::string picture_url(const std::string& path) { return "https://" + std::string(larkspool::kSevenTvImageHost) + path; }
};

TEST_F(EmoteCommands, ChatEmotesAreEachNameOnceWithItsFirstPictureInByteOrder) {
  int64_t vod = add_listed_vod();
  auto line = [&](const std::string& parts) {
    int64_t id = add_chat(vod, 1, "ann", "x");
    lib.prepare("UPDATE chat SET parts = ?2 WHERE id = ?1").bind_all(id, parts).run();
  };
  line(R"([{"type":"emote","name":"pog","url":"u1"},{"type":"text","text":" hi"}])");
  line(R"([{"type":"emote","name":"pog","url":"u2"},{"type":"emote","name":"Pog","url":"u3"}])");
  line(R"([{"type":"text","text":"the word \"emote\" in quotes"}])");
  // "pog" keeps u1 from the earlier line and drops u2. "Pog" is a name of its own and comes first
  // because 'P' is a lower byte than 'p'. The third line has the word only inside a text part, so
  // it adds nothing.
  auto a = call("chat_emotes", {{"vodId", vod}});
  EXPECT_EQ(a.body, R"([["Pog","u3"],["pog","u1"]])");
}

TEST_F(EmoteCommands, OnlyHttpsLinksToThePictureHostsAreFetched) {
  std::string host(larkspool::kSevenTvImageHost);
  const std::vector<std::string> refused = {"http://" + host + "/a.png", "https://example.com/a.png",
                                            "https://CDN.7TV.APP/a.png", "https://" + host + ":443/a.png",
                                            "https://user@" + host + "/a.png", "https://"};
  for (const std::string& url : refused) {
    auto a = call("emote", {{"url", url}});
    EXPECT_EQ(a.status, 400) << url;
    EXPECT_EQ(a.body, "Not an emote.") << url;
  }
  // The refusal comes before the network is touched, not after a reply.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EmoteCommands, APictureIsFetchedOnceKeptByItsKindAndSizeIsLimited) {
  // The length 16 is given because the header holds NUL bytes; without it the string would end
  // after five.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(100, 'x');
  fake.route("GET", "/e.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(webp); });
  // 4 << 20 is 4194304 bytes, and swapping eight bytes for the eight-byte PNG signature keeps that
  // length. It is the largest size accepted: one more "x" is refused below.
  std::string exact(4 << 20, 'x');
  exact.replace(0, 8, "\x89PNG\r\n\x1a\n");
  fake.route("GET", "/big.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(exact); });
  fake.route("GET", "/too-big.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(exact + "x"); });
  fake.route("GET", "/text", [&](const auto&) { return larkspool::testing::FakeResponse::text("hello"); });

  auto first = call("emote", {{"url", picture_url("/e.png")}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(call("emote", {{"url", picture_url("/e.png")}}).status, 200);
  EXPECT_EQ(fake.requests().size(), 1u);  // the second came from the kept copy
  // The link ends in .png but the bytes are WebP, so the extension shows that the content decides.
  // A count of zero others also rules out a stray temporary file.
  size_t webp_files = 0, others = 0;
  for (const auto& e : fs::directory_iterator(folders.storage / "emotes"))
    (e.path().extension() == ".webp" ? webp_files : others)++;
  EXPECT_EQ(webp_files, 1u);
  EXPECT_EQ(others, 0u);

  EXPECT_EQ(call("emote", {{"url", picture_url("/big.png")}}).status, 200);
  EXPECT_EQ(call("emote", {{"url", picture_url("/too-big.png")}}).status, 400);
  auto text = call("emote", {{"url", picture_url("/text")}});
  EXPECT_EQ(text.body, "That emote isn't an image.");
}

TEST_F(EmoteCommands, WordEmotesNeedProvidersAndAVod) {
  // An empty provider list and a VOD that was never added both answer an empty list, not an error.
  EXPECT_EQ(call("chat_word_emotes", {{"vodId", 424242}, {"providers", Json::array()}}).body, "[]");
  EXPECT_EQ(call("chat_word_emotes", {{"vodId", 424242}, {"providers", {"7tv"}}}).body, "[]");
}

}  // namespace
}  // namespace larkspool_lib
