/*
 * Checks how yt-dlp's JSON answer becomes a VodInfo, and which channel links count as lying on a
 * video's own site. The first test runs a table that pairs an answer with either the whole
 * expected record or the text of the expected error. Records are turned into JSON first, so one
 * comparison covers all the fields and a failure prints them together. The second test feeds
 * candidate links to same_site_link against one page, then checks the host reduction that function
 * builds on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/sites/messages.h"
#include "core/sites/tests/site_checks.h"
#include "core/sites/ytdlp_info.h"

using namespace larkspool;
using larkspool::testing::thrown_by;

namespace {

// Every field, for comparing and for readable failures.
Json fields(const VodInfo& v) {
  // An empty optional becomes null instead of being left out, so a field that is filled or empty
  // by mistake shows up under its own key.
  auto opt = [](const auto& o) -> Json { return o ? Json(*o) : Json(nullptr); };
  // A field added to VodInfo is compared only once it is listed both here and in expect(); listed
  // in just one of them, it makes the record cases fail.
  return Json{{"platform", v.platform},
              {"platform_id", v.platform_id},
              {"url", v.url},
              {"title", v.title},
              {"channel", opt(v.channel)},
              {"channel_login", opt(v.channel_login)},
              {"channel_url", opt(v.channel_url)},
              {"duration", opt(v.duration)},
              {"thumbnail", opt(v.thumbnail)},
              {"published", opt(v.published)},
              {"started_at", opt(v.started_at)}};
}

// The expected fields: `base` with the given ones replaced.
Json expect(Json changes) {
  // These defaults are what read_ytdlp_info gives for an answer with only an id and a page
  // address: an empty platform without an extractor key, and "Untitled" without a title. A case
  // therefore names only what its own answer changes.
  Json out{{"platform", ""},         {"platform_id", "v1"},  {"url", "https://www.youtube.com/watch?v=v1"},
           {"title", "Untitled"},    {"channel", nullptr},   {"channel_login", nullptr},
           {"channel_url", nullptr}, {"duration", nullptr},  {"thumbnail", nullptr},
           {"published", nullptr},   {"started_at", nullptr}};
  // Assigning also adds a key the base does not have, so a misspelled field name fails the case
  // instead of passing unnoticed.
  for (auto& [k, v] : changes.items()) out[k] = v;
  return out;
}

// An answer with the page address and id every case needs, and these members.
Json answer(Json members) {
  // Channel links are judged against this youtube.com address, even in cases whose extractor is
  // another site's. Given members replace the defaults, as the clip case does with id "123", but
  // cannot remove them, so the cases that lack an id or a page address write out their own object.
  Json a{{"id", "v1"}, {"webpage_url", "https://www.youtube.com/watch?v=v1"}};
  for (auto& [k, v] : members.items()) a[k] = v;
  return a;
}

// The JSON type of `expected` picks the check: a string means the call must throw, an object means
// it must return that record.
struct InfoCase {
  const char* name;
  Json answer;
  Json expected;  // the fields, or the error message as a string
};

}  // namespace

TEST(ReadYtDlpInfo, MapsTheAnswerOntoTheVodFields) {
  // 1700000000 seconds is 2023-11-14T22:13:20Z; .4 more leaves the second at 20, .5 more makes it
  // 21. A live_status of "is_live" passes when is_live is false, because only the boolean refuses
  // a link. With channel "Al" and uploader "Bo", Bo's login and page are left out and the answer's
  // channel_url is used. The duration 3600 is expected as 3600.0 because it is read as a double.
  const std::vector<InfoCase> cases = {
      {"a YouTube VOD that was live",
       answer({{"extractor_key", "Youtube"},
               {"live_status", "was_live"},
               {"release_timestamp", 1700000000},
               {"upload_date", "20231114"},
               {"title", "Stream"},
               {"channel", "Al"},
               {"uploader", "Al"},
               {"uploader_id", "@al"},
               {"uploader_url", "https://m.youtube.com/@al"},
               {"channel_url", "https://www.youtube.com/channel/UC1"},
               {"duration", 3600},
               {"thumbnail", "https://i.ytimg.com/vi/v1/hq.jpg"}}),
       expect({{"platform", "youtube"},
               {"title", "Stream"},
               {"channel", "Al"},
               {"channel_login", "@al"},
               {"channel_url", "https://m.youtube.com/@al"},
               {"duration", 3600.0},
               {"thumbnail", "https://i.ytimg.com/vi/v1/hq.jpg"},
               {"published", "2023-11-14"},
               {"started_at", "2023-11-14T22:13:20Z"}})},
      {"a playlist", answer({{"_type", "playlist"}, {"is_live", true}}), std::string(sites_texts::playlist_link)},
      {"a live stream", answer({{"_type", "video"}, {"is_live", true}}), std::string(sites_texts::still_live)},
      {"another type, not live", answer({{"_type", "url"}, {"is_live", false}, {"live_status", "is_live"}}),
       expect({})},
      {"a Twitch clip by its display id",
       answer(
           {{"extractor_key", "TwitchClips"}, {"id", "123"}, {"display_id", "FunnyClip"}, {"timestamp", 1700000000}}),
       expect({{"platform", "twitch"}, {"platform_id", "FunnyClip"}})},
      {"a Twitch clip without a display id", answer({{"extractor_key", "TwitchClips"}}), "yt-dlp returned no video id"},
      {"a Twitch VOD's start drops .4", answer({{"extractor_key", "TwitchVod"}, {"timestamp", 1700000000.4}}),
       expect({{"platform", "twitch"}, {"started_at", "2023-11-14T22:13:20Z"}})},
      {"a Twitch VOD's start rounds .5 up", answer({{"extractor_key", "TwitchVod"}, {"timestamp", 1700000000.5}}),
       expect({{"platform", "twitch"}, {"started_at", "2023-11-14T22:13:21Z"}})},
      {"was live without a release time",
       answer({{"extractor_key", "Youtube"}, {"live_status", "was_live"}, {"release_timestamp", 0}}),
       expect({{"platform", "youtube"}})},
      {"never live", answer({{"extractor_key", "Youtube"}, {"live_status", "not_live"}, {"release_timestamp", 5}}),
       expect({{"platform", "youtube"}})},
      {"any YouTube extractor", answer({{"extractor_key", "YoutubeTab"}}), expect({{"platform", "youtube"}})},
      {"Kick", answer({{"extractor_key", "KickVOD"}}), expect({{"platform", "kick"}})},
      {"another site keeps its lower-cased key", answer({{"extractor_key", "Vimeo"}}), expect({{"platform", "vimeo"}})},
      {"channel and uploader differ",
       answer({{"channel", "Al"},
               {"uploader", "Bo"},
               {"uploader_id", "bo"},
               {"uploader_url", "https://www.youtube.com/@bo"},
               {"channel_url", "https://studio.youtube.com/c/al"}}),
       expect({{"channel", "Al"}, {"channel_url", "https://studio.youtube.com/c/al"}})},
      {"no channel: the uploader names it",
       answer({{"uploader", "Bo"}, {"uploader_id", "bo"}, {"channel_url", "https://other.example/bo"}}),
       expect({{"channel", "Bo"}, {"channel_login", "bo"}})},
      {"dashed upload date, negative duration, wrong types",
       answer({{"upload_date", "2023-11-14"}, {"duration", -5}, {"title", 7}, {"thumbnail", false}}),
       expect({{"duration", -5.0}})},
      {"the original URL stands in", Json{{"id", "v1"}, {"original_url", "https://www.youtube.com/watch?v=v1"}},
       expect({})},
      {"no URL", Json{{"id", "v1"}}, "yt-dlp returned no URL"},
      {"not an object", Json::array({1}), "yt-dlp returned no URL"},
      {"no id", Json{{"webpage_url", "https://x.example/v"}}, "yt-dlp returned no video id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected.is_string()) {
      // The whole message has to match, so extra words around the expected sentence fail the case
      // too.
      EXPECT_EQ(thrown_by([&] { read_ytdlp_info(c.answer); }).message(), c.expected.get<std::string>());
    } else {
      EXPECT_EQ(write_json(fields(read_ytdlp_info(c.answer))), write_json(c.expected));
    }
  }
}

// A refused row breaks one rule only, so a failing row points at the check that changed. The long
// one has 24 bytes of address and 2030 of path, 2054 in all.
TEST(SameSiteLink, KeepsOnlyPlainLinksOnThePagesSite) {
  // This page reduces to the host "youtube.com", the name the candidates' hosts must equal or end
  // with after a dot.
  const std::string page = "https://www.youtube.com/watch?v=v1";
  struct Case {
    std::string candidate;
    bool kept;
  } cases[] = {
      {"https://www.youtube.com/@al", true},
      {"https://m.youtube.com/@al", true},      // www. and m. both drop
      {"https://studio.youtube.com/al", true},  // a subdomain
      {"https://YouTube.com/@al", true},        // case of the host
      {"https://notyoutube.com/@al", false},
      {"https://other.example/@al", false},
      {"http://www.youtube.com/@al", false},         // https only
      {"https://www.youtube.com:443/@al", false},    // a port
      {"https://al@www.youtube.com/x", false},       // a user part
      {"https://www.youtube.com/@a l", false},       // white space
      {"https://www.youtube.com/@a\u3000l", false},  // Unicode white space
      {"https://www.youtube.com/@a\\l", false},
      {"https://www.youtube.com/@a\x01l", false},
      {"https://www.youtube.com/" + std::string(2030, 'a'), false},  // over 2048 bytes
      {"https://www..youtube.com/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    auto got = same_site_link(c.candidate, page);
    EXPECT_EQ(got.has_value(), c.kept);
    if (got) {
      EXPECT_EQ(*got, c.candidate);
    }
  }
  // The page's own host needs a dot to match anything.
  EXPECT_FALSE(same_site_link("https://localhost/x", "https://localhost/v"));
  EXPECT_EQ(link_site_host("https://WWW.Example.COM?x"), "example.com");
  EXPECT_EQ(link_site_host("https://m.example.com#x"), "example.com");
  // The scheme, unlike the host, is compared with its case.
  EXPECT_EQ(link_site_host("HTTPS://example.com/"), std::nullopt);
  EXPECT_EQ(link_site_host("https:///x"), std::nullopt);
}
