#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/sites/sites.h"
#include "core/sites/twitch.h"

using namespace larkspool;

namespace {

struct Row {
  std::string_view platform;
  SiteKind kind;
  bool on_web;
  ChatReader chat;
  EmoteReach emotes;
};

Vod vod_of(std::string platform, std::string platform_id, std::string url) {
  Vod vod;
  vod.platform = std::move(platform);
  vod.platform_id = std::move(platform_id);
  vod.url = std::move(url);
  return vod;
}

}  // namespace

TEST(SiteFor, EveryPlatformHasItsRow) {
  const Row rows[] = {
      {"twitch", SiteKind::twitch, true, ChatReader::twitch, EmoteReach::all_providers},
      {"kick", SiteKind::kick, true, ChatReader::kick, EmoteReach::wide_providers},
      {"youtube", SiteKind::youtube, true, ChatReader::youtube, EmoteReach::none},
      {"local", SiteKind::local, false, ChatReader::none, EmoteReach::none},
  };
  ASSERT_EQ(all_sites().size(), std::size(rows));
  for (const Row& r : rows) {
    const Site* site = site_for(r.platform);
    ASSERT_TRUE(site) << r.platform;
    EXPECT_EQ(site->platform, r.platform);
    EXPECT_EQ(site->kind, r.kind) << r.platform;
    EXPECT_EQ(site->on_web, r.on_web) << r.platform;
    EXPECT_EQ(site->chat, r.chat) << r.platform;
    EXPECT_EQ(site->emotes, r.emotes) << r.platform;
    EXPECT_TRUE(has_player(r.platform)) << r.platform;
  }
}

TEST(SiteFor, AnyOtherPlatformIsAnotherSite) {
  for (std::string_view platform : {"Kick", "TWITCH", "vimeo", "", "local ", "youtub"}) {
    EXPECT_EQ(site_for(platform), nullptr) << platform;
    EXPECT_FALSE(has_player(platform)) << platform;
  }
}

TEST(SiteFor, OwnApiReadsOnlyTheVodsItKnows) {
  const std::string kick_link = "https://kick.com/someone/videos/9f1c2a3b-4d5e-6f70-8192-a3b4c5d6e7f8";
  struct Case {
    Vod vod;
    bool reads;
  } cases[] = {
      {vod_of("kick", "9f1c2a3b-4d5e-6f70-8192-a3b4c5d6e7f8", kick_link), true},
      {vod_of("kick", "9f1c2a3b-4d5e-6f70-8192-a3b4c5d6e7f8", "https://kick.com/someone/clips/x"), false},
      {vod_of("twitch", "v123", "https://www.twitch.tv/videos/123"), true},
      {vod_of("twitch", "AwkwardClipSlug", "https://clips.twitch.tv/AwkwardClipSlug"), false},
      {vod_of("youtube", "dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"), true},
      {vod_of("youtube", "dQw4w9WgXc!", "https://www.youtube.com/watch?v=dQw4w9WgXc!"), false},
  };
  for (const Case& c : cases) {
    const Site* site = site_for(c.vod.platform);
    ASSERT_TRUE(site && site->own_api_reads) << c.vod.platform;
    EXPECT_EQ(site->own_api_reads(c.vod), c.reads) << c.vod.platform << " " << c.vod.platform_id;
  }
  EXPECT_EQ(site_for("local")->own_api_reads, nullptr);
}

TEST(PlatformOfExtractor, SitesByPrefixOthersInLowerCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"TwitchVod", "twitch"}, {"TwitchClips", "twitch"}, {"Youtube", "youtube"},     {"Kick", "kick"},
      {"KickVOD", "kick"},     {"Vimeo", "vimeo"},        {"LocalNews", "localnews"},
  };
  for (auto [key, platform] : cases) EXPECT_EQ(platform_of_extractor(key), platform) << key;
}

TEST(TwitchVodId, DigitsLedByAnyVs) {
  for (std::string_view id : {"123", "v123", "vv123"}) EXPECT_TRUE(is_twitch_vod_id(id)) << id;
  for (std::string_view id : {"", "v", "vvv", "12a", "v12 ", "Slug"}) EXPECT_FALSE(is_twitch_vod_id(id)) << id;
}
