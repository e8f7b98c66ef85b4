/*
 * Checks how a VOD's word emotes are gathered: the channel is looked up, each provider's channel
 * and global sets come from cache files or the network, and the sets are merged with the first
 * emote of a name winning. The clock is manual, so the day a cache file stays fresh and the five
 * minutes a failed path is left alone pass without waiting. Request counts show whether an answer
 * came from a file, from the memory of failures or from the site.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/chat/channel_identity.h"
#include "core/chat/emote_cache.h"
#include "core/chat/emote_providers.h"
#include "core/chat/tests/twitch_fake.h"
#include "core/files.h"
#include "tests/support/library.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The wanted list below shows that the lowest bit of flags sets an emote's last field: 1 and 257
// give true, 256 and 0 false. The link has no scheme; reading adds "https:" and the image's file
// name.
Json seventv(const std::string& name, int flags) {
  return {{"name", name}, {"flags", flags}, {"data", {{"host", {{"url", "//cdn.7tv.app/emote/" + name}}}}}};
}
Json ffz(const std::string& name, bool modifier = false) {
  return {{"name", name}, {"modifier", modifier}, {"urls", {{"1", "//cdn.frankerfacez.com/" + name}}}};
}

// Each provider answers with names that overlap another's or entries that must not come through,
// so that a single merged list tests order, duplicates and filtering. The constructor only
// registers routes; a test may replace one before it fetches.
struct Emotes : ::testing::Test, ChatFakes {
  TwitchFake site{https};
  TempDir dir;
  fs::path folder = dir / "emotes" / "words";
  Vod vod;

  Emotes() {
    vod.platform = "twitch";
    vod.platform_id = "v123";
    vod.url = "https://www.twitch.tv/videos/123";
    answer("GET", "/v3/users/twitch/12826", {{"emote_set", {{"emotes", {seventv("A", 1), seventv("B", 256)}}}}});
    answer("GET", "/v3/emote-sets/global", {{"emotes", {seventv("G7", 257), seventv("S", 0)}}});
    // A repeats a 7TV name, and neither X nor M reaches the wanted list.
    answer("GET", "/3/cached/users/twitch/12826",
           {{"channelEmotes", {{{"id", "abc"}, {"code", "A"}}, {{"id", "bad-id"}, {"code", "X"}}}},
            {"sharedEmotes", {{{"id", "def"}, {"code", "S"}}, {{"id", "mod1"}, {"code", "M"}, {"modifier", true}}}}});
    // An unknown set is a valid answer with no emotes, not a failure.
    answer("GET", "/3/cached/emotes/global", {{"message", "unknown"}}, 404);
    answer("GET", "/v1/room/id/12826",
           {{"sets", {{"9", {{"emoticons", {ffz("F9", true)}}}}, {"10", {{"emoticons", {ffz("F10")}}}}}}});
    answer("GET", "/v1/set/global",
           {{"default_sets", {3, -1, "4"}},
            {"sets", {{"3", {{"emoticons", {ffz("G3")}}}}, {"4", {{"emoticons", {ffz("G4")}}}}}}});
  }
  std::vector<WordEmote> fetch(std::vector<std::string> providers) {
    return fetch_channel_emotes(net, vod, folder, providers);
  }
};

TEST_F(Emotes, ChannelSetsComeBeforeGlobalSetsInTheProvidersOrderEachNameOnce) {
  // Every channel set comes before any global one, so S is BetterTTV's shared emote and not 7TV's
  // global S. The keys of FrankerFaceZ's sets sort as text, which puts "10" before "9".
  const std::vector<WordEmote> want = {
      {"A", "https://cdn.7tv.app/emote/A/1x.webp", true},
      {"B", "https://cdn.7tv.app/emote/B/1x.webp", false},
      {"S", "https://cdn.betterttv.net/emote/def/1x", false},
      {"F10", "https://cdn.frankerfacez.com/F10", false},  // key "10" before "9"
      {"F9", "https://cdn.frankerfacez.com/F9", true},
      {"G7", "https://cdn.7tv.app/emote/G7/1x.webp", true},
      {"G3", "https://cdn.frankerfacez.com/G3", false},  // only the default set
  };
  // The repeated "7TV" and the unknown "other" add nothing.
  EXPECT_EQ(fetch({"7tv", "bttv", "ffz", "7TV", "other"}), want);
  EXPECT_EQ(*read_file_if_exists(folder / "twitch-video-v123.channel.json"), R"({"platform":"twitch","id":"12826"})");
  EXPECT_TRUE(read_file_if_exists(folder / "global-twitch.bttv.json")->ends_with(R"("emotes":[]})"));  // 404: empty

  // The empty list kept for the 404 counts as fresh too; otherwise this second fetch would ask for
  // that set again.
  const size_t asked = https.requests().size();
  EXPECT_EQ(fetch({"7tv", "bttv", "ffz"}), want);
  EXPECT_EQ(https.requests().size(), asked);  // a day has not passed

  // Freshness is judged by the wall clock, as fetched_at is in Unix seconds. Exactly 86400 s later
  // a file is already stale.
  clock.set_wall(clock.wall_now() + 86400s);
  EXPECT_EQ(fetch({"7tv", "bttv", "ffz"}), want);
  // Three providers with a channel and a global set each make the six.
  EXPECT_EQ(https.requests().size(), asked + 6);  // the six sets again, the channel from its file
}

TEST_F(Emotes, AKickVodHasOnly7tv) {
  vod.platform = "kick";
  // With no provider left for the platform, even the channel lookup is skipped, so there is
  // neither a request nor a folder.
  EXPECT_TRUE(fetch({"bttv", "ffz"}).empty());
  EXPECT_TRUE(https.requests().empty());
  EXPECT_FALSE(fs::exists(folder));
  vod.platform = "youtube";
  EXPECT_TRUE(fetch({"7tv"}).empty());
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(Emotes, AFailedChannelLookupIsNotAskedAgainForFiveMinutes) {
  // Takes the place of the fixture's answer for the channel lookup.
  https.route("POST", "/gql", [](const FakeRequest&) { return FakeResponse::text("down", 500); });
  EXPECT_EQ(error_of([&] { fetch({"7tv"}); }).rfind("contact Twitch: ", 0), 0u);
  // The second error comes from the memory of failures without a request, hence the different text
  // and the count of 1.
  EXPECT_EQ(error_of([&] { fetch({"7tv"}); }), "couldn't be reached a moment ago");
  EXPECT_EQ(https.requests().size(), 1u);
  clock.advance(300s);
  // Registers the working answers again on the same server.
  TwitchFake again{https};
  // A and B from the channel, G7 and S from the global set.
  EXPECT_EQ(fetch({"7tv"}).size(), 4u);
}

TEST(EmoteCache, AFailureServesTheOldListAndBlocksThePathForFiveMinutes) {
  ChatFakes fakes;
  TempDir dir;
  const fs::path path = dir / "twitch-1.7tv.json";
  int fetches = 0;
  // Counts its calls before it throws, so that a blocked path, which doesn't call it, can be told
  // from another failure.
  EmoteFetch failing = [&]() -> std::vector<WordEmote> {
    ++fetches;
    throw Error("no answer");
  };
  // There is no file yet, so the list from before is empty; the error is logged and not thrown.
  std::string log = stderr_of([&] { EXPECT_TRUE(cached_emote_set(fakes.net, path, failing).empty()); });
  EXPECT_EQ(log, display_path(path) + ": no answer; using the copy from before, if any\n");
  stderr_of([&] { cached_emote_set(fakes.net, path, failing); });
  EXPECT_EQ(fetches, 1);
  // 299 s after the failure the path is still blocked; one second more makes 300 and the fetch is
  // tried again.
  fakes.clock.advance(299s);
  stderr_of([&] { cached_emote_set(fakes.net, path, failing); });
  EXPECT_EQ(fetches, 1);
  fakes.clock.advance(1s);
  stderr_of([&] { cached_emote_set(fakes.net, path, failing); });
  EXPECT_EQ(fetches, 2);

  // A week-old list is served when the fetch fails; a success clears the block at once.
  const std::vector<WordEmote> old = {{"Old", "https://x/1", false}};
  // Seven days is well past fresh, so the fetch is tried first and the old list serves only
  // because it fails.
  write_file_atomic(path, write_emote_cache({uint64_t(unix_seconds(fakes.clock) - 7 * 86400), old}));
  fakes.clock.advance(300s);
  stderr_of([&] { EXPECT_EQ(cached_emote_set(fakes.net, path, failing), old); });
  // The failure just above blocked the path anew, so another 300 s must pass before the next fetch
  // is tried.
  fakes.clock.advance(300s);
  const std::vector<WordEmote> fresh = {{"New", "https://x/2", true}};
  EXPECT_EQ(cached_emote_set(fakes.net, path, [&] { return fresh; }), fresh);
  EXPECT_FALSE(fakes.unreachable.recently(path, fakes.clock));
}

TEST(EmoteCache, FilesAreFreshForADayAndMalformedOnesCountAsAbsent) {
  ChatFakes fakes;
  TempDir dir;
  const fs::path path = dir / "set.json";
  const int64_t now = unix_seconds(fakes.clock);
  int fetches = 0;
  auto fetch = [&] {
    ++fetches;
    return std::vector<WordEmote>{};
  };
  struct Case {
    std::string file;
    bool fetched;
  };
  // One second short of a day is fresh and a full day is not, while a time in the future counts as
  // fresh. A negative or fractional time, or one emote without a url, spoils the whole file
  // however recent it is.
  const std::vector<Case> cases = {
      {R"({"fetched_at":)" + std::to_string(now - 86399) + R"(,"emotes":[{"name":"a","url":"u"}]})", false},
      {R"({"emotes":[],"fetched_at":)" + std::to_string(now + 1000) + "}", false},
      {R"({"fetched_at":)" + std::to_string(now - 86400) + R"(,"emotes":[]})", true},
      {R"({"fetched_at":-1,"emotes":[]})", true},
      {R"({"fetched_at":1.5,"emotes":[]})", true},
      {R"({"fetched_at":)" + std::to_string(now) + R"(,"emotes":[{"name":"a"}]})", true},
  };
  for (const Case& c : cases) {
    write_file_atomic(path, c.file);
    // Reset for each case, so the count is 0 or 1 for that file alone.
    fetches = 0;
    cached_emote_set(fakes.net, path, fetch);
    EXPECT_EQ(fetches, c.fetched ? 1 : 0) << c.file;
  }
  write_file_atomic(path, cases[0].file);
  // A missing last field reads as false.
  EXPECT_EQ(load_emote_cache(path)->emotes, (std::vector<WordEmote>{{"a", "u", false}}));
}

TEST(ChannelIdentity, KickAsksForTheChannelNamedInTheLink) {
  ChatFakes fakes;
  TempDir dir;
  Vod vod;
  vod.platform = "kick";
  vod.platform_id = "abc";
  struct Case {
    // Kept as Json because the type matters: only a whole number that isn't negative is an id, so
    // 17 passes while 17.0 and "17" are refused.
    Json user_id;
    std::string result;
  };
  const std::vector<Case> cases = {{17, "17"},
                                   {-3, "Kick didn't say whose channel this is."},
                                   {17.0, "Kick didn't say whose channel this is."},
                                   {"17", "Kick didn't say whose channel this is."}};
  for (const Case& c : cases) {
    fakes.answer("GET", "/api/v2/channels/some_channel", {{"user_id", c.user_id}});
    vod.url = "https://kick.com/some_channel/videos/abc";
    // Each case gets its own memory of failures; with a shared one, the first refusal would block
    // the cases after it.
    UnreachablePaths unreachable;
    ChatNet net = fakes.net;
    net.unreachable = &unreachable;
    // The case before may have saved the channel, and that file would answer instead of Kick.
    fs::remove(channel_file_path(dir.path(), vod));
    std::string got;
    try {
      got = find_channel(net, vod, dir.path()).id;
    } catch (const Error& e) {
      got = e.message();
    }
    EXPECT_EQ(got, c.result) << c.user_id;
  }
  const size_t asked = fakes.https.requests().size();
  for (const char* link : {"https://kick.com", "https://kick.com/", "kick.com/x"}) {
    vod.url = link;
    UnreachablePaths unreachable;
    ChatNet net = fakes.net;
    net.unreachable = &unreachable;
    EXPECT_EQ(error_of([&] { find_channel(net, vod, dir.path()); }), "not a Kick VOD link") << link;
  }
  // A bad link is refused before anything is sent.
  EXPECT_EQ(fakes.https.requests().size(), asked);
}

}  // namespace
