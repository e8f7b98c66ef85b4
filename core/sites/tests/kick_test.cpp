/*
 * Checks how a Kick link becomes a VOD's details and how Kick's master playlist becomes a list of
 * variants, without contacting Kick. The fixture's fakes serve a chosen status and body; a test
 * sets that answer, makes the call, then compares the fields read or the error's message. The
 * parsers for links, thumbnail addresses and playlist attributes need no answer and are tested
 * directly with tables of input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/sites/hls.h"
#include "core/sites/kick.h"
#include "core/sites/messages.h"
#include "core/sites/tests/site_checks.h"
#include "core/sites/tests/site_fakes.h"

using namespace larkspool;
using namespace larkspool::testing;

namespace {

struct Kick : ::testing::Test {
  SiteFakes sites;
  CancelFlag cancel = new_cancel_flag();

  // Reads the link against the answer set last, so kick_answers has to come first wherever the
  // message depends on it.
  std::string failure(const std::string& link) {
    return thrown_by([&] { read_kick_vod(link, cancel, sites.http); }).message();
  }
};

}  // namespace

TEST(ParseKickVodLink, RecognisesVodLinksOnly) {
  const std::string id = "9F1C2A3B-4D5E-6F70-8192-A3B4C5D6E7F8";
  const std::string lower = "9f1c2a3b-4d5e-6f70-8192-a3b4c5d6e7f8";
  struct Case {
    std::string link;
    bool recognised;
  } cases[] = {
      {"https://kick.com/SomeOne/videos/" + id, true},
      {"kick.com/SomeOne/videos/" + id, true},
      {"http://www.kick.com/SomeOne/videos/" + id, true},
      {"ftp://kick.com/SomeOne/videos/" + id + "?t=5#x", true},
      {"https://kick.com//SomeOne//videos/" + id + "/", true},
      {"https://m.kick.com/SomeOne/videos/" + id, false},
      {"https://KICK.com/SomeOne/videos/" + id, false},
      {"HTTPS://WWW.kick.com/SomeOne/videos/" + id, false},
      {"https://kick.com/SomeOne/videos/" + id + "/more", false},
      {"https://kick.com/SomeOne/clips/" + id, false},
      {"https://kick.com/SomeOne/videos/" + id.substr(1), false},
      {"https://kick.com/SomeOne/videos/" + id.substr(1) + "g", false},
      {"https://kick.comx/SomeOne/videos/" + id, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto got = parse_kick_vod_link(c.link);
    ASSERT_EQ(got.has_value(), c.recognised);
    if (got) {
      // The channel keeps the case it has in the link, while the id is brought to lower case.
      EXPECT_EQ(got->channel, "SomeOne");
      EXPECT_EQ(got->vod_id, lower);
    }
  }
  // Only the length and the kind of characters are checked, not where the dashes stand, so 36
  // dashes pass as an id.
  auto dashes = parse_kick_vod_link("kick.com/a/videos/" + std::string(36, '-'));
  ASSERT_TRUE(dashes);
  EXPECT_EQ(dashes->vod_id, std::string(36, '-'));
}

// Pins the request field by field, the body down to its exact text. The Host header must name
// kick.com although a fake answers.
TEST_F(Kick, ThePlaybackRequestIsKicksOwn) {
  sites.kick_answers(200, "{}");
  KickPlayback p = fetch_kick_playback(kick_vod_id, cancel, sites.http);
  EXPECT_EQ(p.status, 200);
  EXPECT_EQ(p.body, Json::object());
  auto requests = sites.https.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kick_playback_path);
  EXPECT_EQ(requests[0].header("Host"), "kick.com");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body,
            R"({"user_session":{"non_personalised_ads":true},"video_player":{"player":{}},"video_session":{}})");
}

TEST_F(Kick, AnAnswerThatIsNoJsonReadsAsNull) {
  // The second body is a string with a byte that is not valid UTF-8. The third is well-formed JSON
  // behind a mebibyte of spaces, 1,048,578 bytes in all, so its length is what makes it null.
  for (std::string body : {std::string("not json"), std::string("\"\xff\""), std::string(1 << 20, ' ') + "{}"}) {
    sites.kick_answers(503, body);
    EXPECT_TRUE(fetch_kick_playback(kick_vod_id, cancel, sites.http).body.is_null());
  }
}

// The link is given without a scheme, yet the stored address is the full one. The display name
// comes from the answer and the login from the link.
TEST_F(Kick, ReadsTheVodFromAPublicAnswer) {
  sites.kick_answers(200, write_json(kick_playback_answer("https://stream.kick.com/master.m3u8")));
  KickVod vod = read_kick_vod("kick.com/SomeOne/videos/" + kick_vod_id, cancel, sites.http);
  EXPECT_EQ(vod.playback_url, "https://stream.kick.com/master.m3u8");
  EXPECT_EQ(vod.info.platform, "kick");
  EXPECT_EQ(vod.info.platform_id, kick_vod_id);
  EXPECT_EQ(vod.info.url, kick_link);
  EXPECT_EQ(vod.info.title, "Big stream");
  EXPECT_EQ(vod.info.channel, "Some One");
  EXPECT_EQ(vod.info.channel_login, "SomeOne");
  EXPECT_EQ(vod.info.duration, 5400.5);
  EXPECT_EQ(vod.info.thumbnail, "https://images.kick.com/video_thumbnails/fCt0nrpuUdKH/rec_Key-1/360.webp");
  EXPECT_FALSE(vod.info.channel_url || vod.info.published || vod.info.started_at);

  // Without the optional members: the link's channel, "Untitled", no duration at 0.
  sites.kick_answers(200, R"({"playback_url":{"vod":"https://stream.kick.com/m.m3u8"},)"
                          R"("video_session":{"video_title":"","video_series":5,"video_duration":0}})");
  // An empty title counts as missing, a series of the wrong type is passed over without an error,
  // and the channel's name falls back to the link's.
  vod = read_kick_vod(kick_link, cancel, sites.http);
  EXPECT_EQ(vod.info.title, "Untitled");
  EXPECT_EQ(vod.info.channel, "SomeOne");
  EXPECT_FALSE(vod.info.duration || vod.info.thumbnail);
}

// A 404 has its own sentence, and the other statuses here except 200 are named together with the
// error type, even 201. A type that is no string, or a body that is no JSON, reads as "unknown
// error". A 200 without an https playback address is taken as a VOD for subscribers.
TEST_F(Kick, StatusesGiveTheirSentences) {
  struct Case {
    int status;
    std::string body, message;
  } cases[] = {
      {404, R"({"data":{"type":"not_found"}})", std::string(sites_texts::kick_vod_missing)},
      {503, R"({"data":{"type":"maintenance"}})",
       "Kick isn't responding right now (503 maintenance). Try again later."},
      {503, "oops", "Kick isn't responding right now (503 unknown error). Try again later."},
      {201, R"({"data":{"type":7}})", "Kick isn't responding right now (201 unknown error). Try again later."},
      {200, R"({"playback_url":{"vod":"http://stream.kick.com/m.m3u8"}})",
       std::string(sites_texts::kick_subscriber_only)},
      {200, R"({"playback_url":{"vod":5}})", std::string(sites_texts::kick_subscriber_only)},
      {200, "not json", std::string(sites_texts::kick_subscriber_only)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    sites.kick_answers(c.status, c.body);
    EXPECT_EQ(failure(kick_link), c.message);
  }
  // The answer still set is the last case's 200, which would give the subscriber sentence; this
  // message shows that the link is judged first.
  EXPECT_EQ(failure("https://kick.com/SomeOne"), "not a Kick VOD link");
}

TEST_F(Kick, NoAnswerAtAll) {
  HttpClientConfig unreachable = sites.https.client_config();
  // A resolver that finds no address makes the connection fail the same way on every machine,
  // without a network.
  unreachable.resolver = [](const std::string&) { return std::vector<IpAddress>{}; };
  HttpClient client(unreachable);
  std::string message = thrown_by([&] { read_kick_vod(kick_link, cancel, client); }).message();
  // Only the start is compared, since the rest is the HTTP client's own wording.
  EXPECT_TRUE(message.starts_with("contact Kick: ")) << message;
}

// The channel key is the segment after the one following "v1", and the recording key is the
// segment just before the first "media". Segments between them, such as "2024", are skipped.
TEST(KickThumbnail, TakesItsKeysFromTheThumbnailAddress) {
  auto thumb = [](const std::string& source) {
    return kick_thumbnail(Json{{"playback_url", {{"thumbnail", source}}}});
  };
  const std::string host = "https://images.kick.com/video_thumbnails/";
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/2024/r1/media/t.jpg"), host + "ch/r1/360.webp");
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/r1/media"), host + "ch/r1/360.webp");
  // The first "media" decides, so the key is "a" and not "b".
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/a/media/b/media/c"), host + "ch/a/360.webp");
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/media/t.jpg"), std::nullopt);  // no recording key
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/r1/t.jpg"), std::nullopt);     // no "media"
  EXPECT_EQ(thumb("https://x/ivs/v1/1//r1/media"), std::nullopt);       // empty channel key
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/x//media"), std::nullopt);     // empty recording key
  EXPECT_EQ(thumb("https://x/ivs/v1/1"), std::nullopt);
  EXPECT_EQ(thumb("https://x/ivs/v2/1/ch/r1/media"), std::nullopt);
  // Keys that would change the address we build are refused.
  EXPECT_EQ(thumb("https://x/ivs/v1/1/../r1/media"), std::nullopt);
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch/r1?x=@evil/media"), std::nullopt);
  // A percent sign is refused as well, so an encoded slash can't get into the address.
  EXPECT_EQ(thumb("https://x/ivs/v1/1/ch%2F/r1/media"), std::nullopt);
  // A thumbnail that is no string gives no result instead of an error.
  EXPECT_EQ(kick_thumbnail(Json{{"playback_url", {{"thumbnail", 5}}}}), std::nullopt);
}

// Eight entries go in and five come out. Dropped are the relative address, the loopback address
// and the last entry, which has no address line after it. Line ends are mixed on purpose, since
// both kinds must be read.
TEST_F(Kick, VariantsOfAMasterPlaylist) {
  const std::string playlist =
      "#EXTM3U\r\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"avc1.64002a,mp4a.40.2\",RESOLUTION=1920x1080,VIDEO=\"1080p60\"\r\n"
      "https://stream.kick.com/1080p60/index.m3u8\r\n"
      "#EXT-X-STREAM-INF:RESOLUTION=1280x720\n"
      "https://STREAM.kick.com./720p/index.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2,VIDEO=\n"
      "https://stream.kick.com/a.m3u8\n"
      "#EXT-X-STREAM-INF:RESOLUTION=x\n"
      "https://stream.kick.com/b.m3u8\n"
      "#EXT-X-STREAM-INF:RESOLUTION=640x+360\n"
      "720p/index.m3u8\n"
      "#EXT-X-STREAM-INF:RESOLUTION=640x360\n"
      "https://127.0.0.1/local.m3u8\n"
      "#EXT-X-STREAM-INF:RESOLUTION=640x360\n"
      "https://nowhere.example/gone.m3u8\n"
      "#EXT-X-STREAM-INF:RESOLUTION=640x+360\n";
  auto variants = read_kick_variants(playlist, sites.http);
  // A name that doesn't resolve has no address to judge: it stays, and its fetch fails on its own.
  ASSERT_EQ(variants.size(), 5u);
  // The name is the VIDEO value without its quotes; the height comes from RESOLUTION, 1080 of
  // 1920x1080.
  EXPECT_EQ(variants[0].name, "1080p60");
  EXPECT_EQ(variants[0].height, 1080u);
  EXPECT_EQ(variants[0].url, "https://stream.kick.com/1080p60/index.m3u8");
  // Without a VIDEO attribute the name is made from the height.
  EXPECT_EQ(variants[1].name, "720p");
  EXPECT_EQ(variants[1].url, "https://stream.kick.com/720p/index.m3u8");  // as the link check gives it
  // VIDEO is present but empty, and that empty name is kept instead of "0p".
  EXPECT_EQ(variants[2].name, "");
  EXPECT_EQ(variants[2].height, 0u);
  // "x" holds no number, so the height is 0 and the name follows from it.
  EXPECT_EQ(variants[3].name, "0p");
  EXPECT_EQ(variants[4].url, "https://nowhere.example/gone.m3u8");
  EXPECT_TRUE(read_kick_variants("#EXT-X-STREAM-INF:RESOLUTION=1x2\nrel/index.m3u8\n", sites.http).empty());
}

// Commas inside quotes split too, so the second case falls into CODECS="a, then RESOLUTION=9x9",
// then RESOLUTION=1x2. The first piece with the wanted prefix wins, and quotes around its value
// are stripped, giving 9x9.
TEST(HlsAttribute, SplitsAtEveryComma) {
  EXPECT_EQ(hls_attribute("A=1,RESOLUTION=640x360", "RESOLUTION="), "640x360");
  EXPECT_EQ(hls_attribute("CODECS=\"a,RESOLUTION=9x9\",RESOLUTION=1x2", "RESOLUTION="), "9x9");
  // Repeated quotes go as well, not just one pair.
  EXPECT_EQ(hls_attribute("VIDEO=\"\"720p\"\"", "VIDEO="), "720p");
  EXPECT_EQ(hls_attribute("A=1", "VIDEO="), std::nullopt);
}
