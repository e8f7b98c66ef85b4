// The emote commands: the chat's own emotes, and pictures from the allowed hosts only.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/hosts.h"
#include "core/net/http.h"
#include "tests/support/https_fake.h"

namespace larkspool::desktop {
namespace {
using larkspool::Json;
namespace fs = std::filesystem;

// Runs chat_emotes, emote and chat_word_emotes against a fake HTTPS server that stands in for the
// picture, GraphQL and API hosts. The fixture points the app state's chat client at that server,
// so a test can set routes, send commands, and then check the answers, the server's request log or
// the files kept on disk. The last test dispatches commands without waiting for them and holds the
// server's replies behind a gate, which it must open before it returns.
struct EmoteCommands : testing::AppStateTest {
  larkspool::testing::HttpsFake fake{{std::string(larkspool::kSevenTvImageHost),
                                      std::string(larkspool::kTwitchGraphqlHost),
                                      std::string(larkspool::kSevenTvApiHost)}};
  // Must stay declared after `fake`: members are built in order, and this one takes its
  // configuration from the running fake.
  larkspool::HttpClient client{fake.client_config()};
  EmoteCommands() { state->chat_net.http = &client; }
  // `path` needs its leading slash, since it is joined straight onto the host.
  std::string picture_url(const std::string& path) {
    return "https://" + std::string(larkspool::kSevenTvImageHost) + path;
  }
};

TEST_F(EmoteCommands, ChatEmotesAreEachNameOnceWithItsFirstPictureInByteOrder) {
  int64_t vod = add_listed_vod();
  // Adds a chat line, then overwrites its stored parts with the given JSON, so each test line
  // controls exactly what the command reads.
  auto line = [&](const std::string& parts) {
    int64_t id = add_chat(vod, 1, "ann", "x");
    lib.prepare("UPDATE chat SET parts = ?2 WHERE id = ?1").bind_all(id, parts).run();
  };
  line(R"([{"type":"emote","name":"pog","url":"u1"},{"type":"text","text":" hi"}])");
  // Repeats "pog" with another picture and adds "Pog", which counts as a different name because
  // case matters.
  line(R"([{"type":"emote","name":"pog","url":"u2"},{"type":"emote","name":"Pog","url":"u3"}])");
  // A text part that merely contains the quoted word "emote" must add nothing to the list.
  line(R"([{"type":"text","text":"the word \"emote\" in quotes"}])");
  auto a = call("chat_emotes", {{"vodId", vod}});
  // "pog" keeps u1 from the earlier line, not u2. "Pog" comes first because 'P' (0x50) sorts
  // before 'p' (0x70).
  EXPECT_EQ(a.body, R"([["Pog","u3"],["pog","u1"]])");
}

TEST_F(EmoteCommands, OnlyHttpsLinksToThePictureHostsAreFetched) {
  std::string host(larkspool::kSevenTvImageHost);
  // Each link breaks one rule: plain http, another host, capitals in the host, an explicit port
  // (even the default 443), a user part, and no host at all.
  const std::vector<std::string> refused = {"http://" + host + "/a.png",       "https://example.com/a.png",
                                            "https://CDN.7TV.APP/a.png",       "https://" + host + ":443/a.png",
                                            "https://user@" + host + "/a.png", "https://"};
  for (const std::string& url : refused) {
    auto a = call("emote", {{"url", url}});
    EXPECT_EQ(a.status, 400) << url;
    EXPECT_EQ(a.body, "Not an emote.") << url;
  }
  // An empty request log shows the links were turned down before any fetch, not after a failed
  // one.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EmoteCommands, APictureIsFetchedOnceKeptByItsKindAndSizeIsLimited) {
  // The length 16 is given because the header holds zero bytes, at which a plain literal would be
  // cut short: 4 for RIFF, 4 for the size, 8 for "WEBPVP8 ".
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(100, 'x');
  fake.route("GET", "/e.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(webp); });
  // Exactly 4 MiB, 4194304 bytes. Putting the 8-byte PNG signature over the first 8 bytes leaves
  // the length unchanged, so this is the largest picture accepted, and one more byte is refused.
  std::string exact(4 << 20, 'x');
  exact.replace(0, 8, "\x89PNG\r\n\x1a\n");
  fake.route("GET", "/big.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(exact); });
  fake.route("GET", "/too-big.png", [&](const auto&) { return larkspool::testing::FakeResponse::text(exact + "x"); });
  fake.route("GET", "/text", [&](const auto&) { return larkspool::testing::FakeResponse::text("hello"); });

  auto first = call("emote", {{"url", picture_url("/e.png")}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(call("emote", {{"url", picture_url("/e.png")}}).status, 200);
  EXPECT_EQ(fake.requests().size(), 1u);  // the second came from the kept copy
  // Counted before the larger pictures are asked for, so only the first fetch can have left a
  // file. It is kept as .webp although its link ends in .png.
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
  // No VOD with this id was added. Both an empty provider list and a named provider give an empty
  // list, not an error.
  EXPECT_EQ(call("chat_word_emotes", {{"vodId", 424242}, {"providers", Json::array()}}).body, "[]");
  EXPECT_EQ(call("chat_word_emotes", {{"vodId", 424242}, {"providers", {"7tv"}}}).body, "[]");
}

TEST_F(EmoteCommands, PicturesWaitingOnAHostThatNeverAnswersHoldNoOtherCommandBack) {
  using Clock = std::chrono::steady_clock;
  using larkspool::shell::testing::Recorded;
  add_listed_vod();
  // Dispatches and returns at once. The caller holds the record and waits on it later, which lets
  // many calls be pending together.
  auto send = [&](const std::string& name, Json args) {
    auto r = std::make_shared<Recorded>();
    auto req = larkspool::shell::testing::recorded_request(name, r, std::move(args));
    EXPECT_TRUE(dispatch_command(app, req)) << name;
    return r;
  };
  const std::vector<std::pair<std::string, Json>> others = {
      {"list_vods", Json::object()},
      {"search", {{"query", "brown"}, {"filter", Json::object()}, {"typed", false}}},
  };
  // The slowest of a few answers now, and later of one while the pictures wait.
  auto answer_time = [&](const std::string& name, const Json& args, std::chrono::seconds limit) {
    auto start = Clock::now();
    auto r = send(name, args);
    EXPECT_TRUE(r->wait(limit)) << name << " was not answered";
    EXPECT_EQ(r->status, 200) << name << ": " << r->body;
    return Clock::now() - start;
  };
  // The baseline is the slowest of six answers, three for each command, taken before any picture
  // is waiting.
  Clock::duration usual{};
  for (const auto& [name, args] : others)
    for (int k = 0; k < 3; ++k) usual = std::max(usual, answer_time(name, args, std::chrono::seconds(30)));

  std::mutex m;
  std::condition_variable opened;
  bool open = false;
  // Each handler blocks until `open` is set. The handlers refer to locals of this test, so all of
  // them must have finished before it ends.
  fake.route_rest([&](const auto&) {
    std::unique_lock l(m);
    opened.wait(l, [&] { return open; });
    return larkspool::testing::FakeResponse::text("gone", 404);
  });
  auto let_go = [&] {
    {
      // The flag changes under the lock, so a handler between its check and its sleep can't miss
      // the wake-up. It stays true, so later requests pass straight through.
      std::lock_guard l(m);
      open = true;
    }
    opened.notify_all();
  };
  // More calls than the command pool has threads.
  const size_t pictures = std::max<size_t>(50, 2 * std::thread::hardware_concurrency());
  // Every picture has its own path, so none can be answered from another's kept copy.
  std::vector<std::shared_ptr<Recorded>> waiting;
  for (size_t k = 0; k < pictures; ++k)
    waiting.push_back(send("emote", {{"url", picture_url("/e" + std::to_string(k) + ".png")}}));
  int64_t channel_vod = add_listed_vod();
  for (int k = 0; k < 5; ++k)
    waiting.push_back(send("chat_word_emotes", {{"vodId", channel_vod}, {"providers", {"7tv"}}}));
  // Every picture and one emote lookup (it holds the others at the emote lock) wait on the host.
  EXPECT_TRUE(fake.wait_for_requests(pictures + 1, std::chrono::seconds(60)));

  // Twenty times the baseline, but at least 3 s so that a fast machine isn't held to a few
  // milliseconds: 50 ms usual gives 3 s, 400 ms gives 8 s.
  const auto bound = std::max<Clock::duration>(usual * 20, std::chrono::seconds(3));
  for (const auto& [name, args] : others) {
    // The cast drops the fraction and the added second makes up for it, so the wait always
    // outlasts the bound: 3.5 s becomes 4 s.
    auto took =
        answer_time(name, args, std::chrono::duration_cast<std::chrono::seconds>(bound) + std::chrono::seconds(1));
    EXPECT_LE(took, bound) << name << " took " << std::chrono::duration<double>(took).count() << " s, usually "
                           << std::chrono::duration<double>(usual).count() << " s";
  }
  let_go();
  // Only an answer is required here, whatever its status, as the host replies 404 to all of them.
  for (const auto& r : waiting) EXPECT_TRUE(r->wait(std::chrono::seconds(120)));
}

}  // namespace
}  // namespace larkspool::desktop
