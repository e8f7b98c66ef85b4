// Playing from the sites: a Twitch clip's video address from the GraphQL fake, a Kick VOD's
// stream variants from the playback and playlist fakes, and the links they refuse.
#include <gtest/gtest.h>

#include "apps/desktop/tests/sites_fixture.h"
#include "core/json.h"
#include "core/sites/tests/site_fakes.h"

namespace larkspool::desktop {
namespace {
using larkspool::Json;
using larkspool::testing::FakeRequest;
using larkspool::testing::FakeResponse;
using larkspool::testing::kick_link;
using larkspool::testing::kick_playback_answer;
using larkspool::testing::kick_playback_path;

constexpr std::string_view no_clip = "not a Twitch clip";

// The default token is what puts "?sig=s&token=t" at the end of the clip addresses expected below;
// one test passes a token of its own to check the escaping.
Json clip(Json qualities, Json token = {{"signature", "s"}, {"value", "t"}}) {
  return {{"data", {{"clip", {{"playbackAccessToken", token}, {"videoQualities", qualities}}}}}};
}
Json quality(Json q, std::string url) { return {{"quality", q}, {"sourceURL", url}}; }

struct SitePlayers : testing::SitesTest {
  Json clip_video(const std::string& slug) { return call("twitch_clip_video", {{"slug", slug}}).json(); }

  // The playback answer names master as the stream to fetch next, so a test picks here which
  // address the command meets. Tests call this more than once and count on the newest route for
  // the path giving the answer.
  void kick_streams_at(const std::string& master) {
    site.route("POST", kick_playback_path, [master](const FakeRequest&) {
      auto r = FakeResponse::text(larkspool::write_json(kick_playback_answer(master)));
      r.headers = {{"Content-Type", "application/json"}};
      return r;
    });
  }
  // The body is captured by value because the handler runs after this call has returned. Every
  // master address in these tests ends in this path.
  void playlist(std::string body) {
    site.route("GET", "/master.m3u8", [body](const FakeRequest&) { return FakeResponse::text(body); });
  }
};

TEST_F(SitePlayers, VodIdsAreNoClipsAndAskNothing) {
  graphql_answers(clip(Json::array({quality("720", "https://clips.example/a.mp4")})));
  // The refused slugs have in common that nothing is left once leading v's and then digits are
  // taken away: "vv0042" has two v's, and "v" and "" have no digits at all. They must not fall
  // through to the lookup as if they were clip names.
  for (std::string slug : {"v123", "vv0042", "123", "v", ""})
    EXPECT_EQ(refused("twitch_clip_video", {{"slug", slug}}), no_clip) << slug;
  // A clip answer is routed, so a lookup would have succeeded; the zero shows that the slug is
  // judged before the network is used.
  EXPECT_EQ(requests_to("/gql"), 0u);

  // "vAbc" starts like a VOD id, but letters follow the v, so it has to pass as a clip name.
  for (std::string slug : {"vAbc", "SomeClip-AbC_123"})
    EXPECT_EQ(clip_video(slug), "https://clips.example/a.mp4?sig=s&token=t");
  // Two requests for two accepted slugs. The ASSERT guards the index below, and asked[1] belongs
  // to the second slug, the one expected in the variables.
  auto asked = site.requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].header("Client-ID"), "t7qvz2mwr0hdl8xpe4ycsa9nbu3fgj");
  Json body = Json::parse(asked[1].body);
  EXPECT_EQ(body["variables"], Json({{"slug", "SomeClip-AbC_123"}}));
  std::string query = body["query"];
  // The exact length together with the opening text notices an added or lost character, spaces
  // included, without repeating the whole query here.
  EXPECT_EQ(query.size(), 239u);
  EXPECT_TRUE(query.starts_with("query($slug: ID!) { clip(slug: $slug) {\n            playbackAccessToken(")) << query;
}

TEST_F(SitePlayers, TheBestQualityUpTo720WinsAndTheTokenIsPercentEncoded) {
  struct Case {
    Json qualities;
    std::string chosen;
  };
  // 1080 alone is taken because nothing smaller is offered. "source" isn't a number and loses to
  // 360, while "+480" counts as 480 and beats it. Of two equal heights the later entry wins.
  // 99999999999 doesn't fit a 32-bit integer and must neither throw nor lose to 1080.
  const std::vector<Case> cases = {
      {Json::array({quality("1080", "https://c.example/1080"), quality("720", "https://c.example/720"),
                    quality("480", "https://c.example/480")}),
       "https://c.example/720"},
      {Json::array({quality("1080", "https://c.example/1080")}), "https://c.example/1080"},
      {Json::array({quality("source", "https://c.example/source"), quality("360", "https://c.example/360")}),
       "https://c.example/360"},
      {Json::array({quality("+480", "https://c.example/plus"), quality("360", "https://c.example/360")}),
       "https://c.example/plus"},
      {Json::array({quality("480", "https://c.example/first"), quality("480", "https://c.example/later")}),
       "https://c.example/later"},
      {Json::array({quality("99999999999", "https://c.example/huge"), quality("1080", "https://c.example/1080")}),
       "https://c.example/huge"},
  };
  for (const Case& c : cases) {
    graphql_answers(clip(c.qualities));
    EXPECT_EQ(clip_video("Clip"), c.chosen + "?sig=s&token=t") << c.qualities.dump();
  }
  // These values hold characters with a meaning of their own in a query string: + becomes %2B, /
  // %2F and = %3D. Left as it is, a + could be read back as a space and the signature would no
  // longer match.
  graphql_answers(
      clip(Json::array({quality("720", "https://c.example/v")}), {{"signature", "a+b/c="}, {"value", "{\"x\":1}"}}));
  EXPECT_EQ(clip_video("Clip"), "https://c.example/v?sig=a%2Bb%2Fc%3D&token=%7B%22x%22%3A1%7D");
}

// The sentences follow the order of the checks: first whether there is a clip, then whether its
// token is complete, and last whether one of its videos has a usable address.
TEST_F(SitePlayers, ClipsThatCannotPlayGiveTheirSentences) {
  struct Case {
    std::string answer, message;
  };
  const std::string unknown = "Twitch doesn't know this clip.", locked = "Twitch didn't let this clip play.",
                    unplayable = "Twitch didn't return a playable video for this clip.";
  // A complete token, spliced into the later cases so that the video list alone can be at fault
  // there.
  const std::string token = R"("playbackAccessToken":{"signature":"s","value":"t"})";
  // A clip that is [] isn't null, so it gets past the first check and fails on its token. A value
  // of 7 is no string and counts as missing. "https:/" lacks its second slash and is turned down
  // like the plain http address.
  const std::vector<Case> cases = {
      {R"({"data":{"clip":null}})", unknown},
      {R"({"data":{}})", unknown},
      {R"({"data":{"clip":{"videoQualities":[]}}})", locked},
      {R"({"data":{"clip":{"playbackAccessToken":{"signature":"s"}}}})", locked},
      {R"({"data":{"clip":{"playbackAccessToken":{"signature":"s","value":7}}}})", locked},
      {R"({"data":{"clip":[]}})", locked},
      {R"({"data":{"clip":{)" + token + R"(,"videoQualities":[]}}})", unplayable},
      {R"({"data":{"clip":{)" + token + R"(,"videoQualities":"720"}}})", unplayable},
      {R"({"data":{"clip":{)" + token + R"(,"videoQualities":[{"quality":"720","sourceURL":"http://c.example/v"}]}}})",
       unplayable},
      {R"({"data":{"clip":{)" + token + R"(,"videoQualities":[{"quality":"720","sourceURL":"https:/"}]}}})",
       unplayable},
      {R"({"data":{"clip":{)" + token + R"(,"videoQualities":[{"quality":"720"}]}}})", unplayable},
  };
  for (const Case& c : cases) {
    graphql_answers(Json::parse(c.answer));
    EXPECT_EQ(refused("twitch_clip_video", {{"slug", "Clip"}}), c.message) << c.answer;
  }
}

TEST_F(SitePlayers, KickVariantsKeepThePlaylistsOrderAndOnlyAbsoluteHttpsAddresses) {
  kick_streams_at("https://stream.kick.com/master.m3u8");
  // The name comes from the VIDEO attribute when there is one, otherwise from the height: 1280x720
  // gives "720p". Without a RESOLUTION the height is 0 and the name "0p", but the variant stays.
  // The 480 entry is missing because its address is relative.
  const Json expected = Json::array({
      {{"name", "1080p60"}, {"height", 1080}, {"url", "https://stream.kick.com/1080/index.m3u8"}},
      {{"name", "720p"}, {"height", 720}, {"url", "https://stream.kick.com/720/index.m3u8"}},
      {{"name", "0p"}, {"height", 0}, {"url", "https://stream.kick.com/low/index.m3u8"}},
  });
  const std::string lines[] = {
      "#EXTM3U",
      "#EXT-X-STREAM-INF:BANDWIDTH=6000000,RESOLUTION=1920x1080,VIDEO=\"1080p60\"",
      "https://stream.kick.com/1080/index.m3u8",
      "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720",
      "https://stream.kick.com/720/index.m3u8",
      "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=852x480",
      "480/index.m3u8",
      "#EXT-X-STREAM-INF:BANDWIDTH=500000",
      "https://stream.kick.com/low/index.m3u8",
  };
  // With CRLF endings a carriage return left on a line would become part of the address, so both
  // endings must give the same list.
  for (std::string end : {"\n", "\r\n"}) {
    std::string text;
    for (const auto& l : lines) text += l + end;
    playlist(text);
    EXPECT_EQ(call("kick_stream", {{"url", kick_link}}).json(), expected) << (end == "\n" ? "LF" : "CRLF");
  }
  // When every variant is dropped the command refuses instead of answering an empty list.
  playlist("#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1280x720\nrelative/index.m3u8\n");
  EXPECT_EQ(refused("kick_stream", {{"url", kick_link}}), "Kick didn't offer a way to play this VOD.");
  // 1048577 bytes, one more than 1 MiB. The refusal names the size, so it comes before the text is
  // judged as a playlist.
  playlist(std::string((1 << 20) + 1, '#'));
  EXPECT_EQ(refused("kick_stream", {{"url", kick_link}}),
            "https://stream.kick.com/master.m3u8 is larger than expected");
}

TEST_F(SitePlayers, KickLinksAndTheStreamKickNamesPassLinkSafetyFirst) {
  struct Case {
    std::string link, message;
  };
  const std::string id = larkspool::testing::kick_vod_id;
  // The second and third links carry a real VOD path, so just the scheme or the host can be what
  // fails. The Vimeo link passes those general checks and is refused last, for not being Kick's.
  for (const Case& c : {Case{"nonsense", "That isn't a link."},
                        Case{"http://kick.com/SomeOne/videos/" + id, "Larkspool only follows web links (https://…)."},
                        Case{"https://127.0.0.1/SomeOne/videos/" + id,
                             "Larkspool doesn't follow links to this computer or the local network."},
                        Case{"https://vimeo.com/42", "not a Kick VOD link"}})
    EXPECT_EQ(refused("kick_stream", {{"url", c.link}}), c.message) << c.link;
  EXPECT_TRUE(site.requests().empty());

  // Kick's answer names a stream on this computer, or one whose name doesn't resolve
  // (offline): it is never fetched.
  for (auto [master, text] : std::vector<std::pair<std::string, std::string>>{
           {"https://127.0.0.1/master.m3u8", "Larkspool doesn't follow links to this computer or the local network."},
           {"https://unknown.example/master.m3u8",
            "GET https://unknown.example/master.m3u8: Couldn't reach unknown.example. Check your internet connection "
            "and try again."}}) {
    kick_streams_at(master);
    EXPECT_EQ(refused("kick_stream", {{"url", kick_link}}), text) << master;
  }
  EXPECT_EQ(requests_to("/master.m3u8"), 0u);
  // One playback request for each master address: the link itself was accepted both times, and the
  // refusal came between Kick's answer and the playlist.
  EXPECT_EQ(requests_to(kick_playback_path), 2u);
}

}  // namespace
}  // namespace larkspool::desktop
