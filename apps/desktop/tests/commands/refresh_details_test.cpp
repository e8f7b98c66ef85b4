// Refreshing a VOD's channel: each site's way (Twitch's GraphQL, Kick's playback API,
// YouTube's oEmbed, the fake yt-dlp), their refusals, stored links that are no longer safe,
// and a second refresh while the first still asks.
#include <gtest/gtest.h>

#include <future>

#include "apps/desktop/tests/sites_fixture.h"
#include "core/files.h"
#include "core/sites/tests/site_fakes.h"
#include "tests/support/fake_ytdlp.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
using larkspool::testing::FakeRequest;
using larkspool::testing::FakeResponse;
using testing::Answered;
using namespace std::chrono_literals;

// Each row made by site_vod starts with this login and address. No faked answer contains either
// value, so finding both in a row afterwards shows that the refresh wrote nothing there.
const std::string old_login = "old", old_url = "https://old.example/c";

struct RefreshDetails : testing::SitesTest {
  // Built from the base fixture's `folders`, which exist by now because a base is constructed
  // before the members. A test that wants the downloader absent removes this object's program().
  larkspool::testing::FakeYtDlp ytdlp{folders.storage / "bin"};

  // The site's columns are written straight into the table, so a test can store any pairing of id
  // and link, including those the command has to refuse.
  int64_t site_vod(const std::string& platform, const std::string& platform_id, const std::string& url) {
    int64_t id = add_vod({.platform_id = platform_id});
    // The placeholders are numbered, not positional: ?1 is the id although it stands last in the
    // statement, so the arguments below keep the order of the numbers.
    lib.prepare("UPDATE vods SET platform = ?2, url = ?3, channel_login = ?4, channel_url = ?5 WHERE id = ?1")
        .bind_all(id, platform, url, old_login, old_url)
        .run();
    return id;
  }
  // Cases of one table share their site id, which only one VOD may have.
  void forget(int64_t id) { lib.prepare("DELETE FROM vods WHERE id = ?1").bind_all(id).run(); }
  Answered refresh(int64_t id) { return call("refresh_details", {{"vodId", id}}); }
  std::string channel(int64_t id) {
    return rows("SELECT channel_login, channel_url FROM vods WHERE id = " + std::to_string(id));
  }
  // This has to match what rows() gives channel() for one row: the columns joined by a bar, with a
  // newline at the end.
  std::string unchanged() { return old_login + "|" + old_url + "\n"; }
  // With the error_code overload a work folder that doesn't exist gives an end iterator instead of
  // an exception, so the loop is skipped and the answer is false.
  bool probe_left() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folders.storage / "work", ec))
      if (e.path().filename().string().starts_with("probe-")) return true;
    return false;
  }
  // The refusal, with the row, the events and the refresh set as they were.
  std::string refused_refresh(int64_t id) {
    // Counted first, because earlier refreshes in the same test may already have sent events. The
    // row must still hold its first channel here: after a successful change, the comparison with
    // unchanged() would fail.
    size_t before = vod_events();
    std::string text = refused("refresh_details", {{"vodId", id}});
    EXPECT_EQ(channel(id), unchanged());
    EXPECT_EQ(vod_events(), before);
    EXPECT_TRUE(state->refreshing.lock()->empty());
    return text;
  }
};

TEST_F(RefreshDetails, TwitchNamesTheLoginAndTheAddressStays) {
  // The id is stored with a leading v, but the question and Twitch's answer both use the bare
  // number.
  int64_t id = site_vod("twitch", "v123", "https://www.twitch.tv/videos/123");
  graphql_answers(Json::parse(R"({"data":{"video":{"id":"123","owner":{"login":"newname"}}}})"));
  Answered a = refresh(id);
  ASSERT_EQ(a.status, 200) << a.body;
  Json vod = a.json();
  EXPECT_EQ(vod["id"], id);
  EXPECT_EQ(vod["channel_login"], "newname");
  // Twitch's answer holds a login and no address, so only the login is replaced and the stored
  // address stays.
  EXPECT_EQ(vod["channel_url"], old_url);
  EXPECT_EQ(channel(id), "newname|" + old_url + "\n");
  // One change sends one event, and its payload is the same record that the command answered with.
  ASSERT_EQ(vod_events(), 1u);
  EXPECT_EQ(events.named("vod")[0], vod);
  EXPECT_TRUE(state->refreshing.lock()->empty());

  auto asked = site.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("Client-ID"), "t7qvz2mwr0hdl8xpe4ycsa9nbu3fgj");
  // "v123" became "123" in the variables. The body is compared as parsed JSON, so spacing can't
  // fail the test.
  EXPECT_EQ(Json::parse(asked[0].body), Json({{"query", "query($id: ID!) { video(id: $id) { id owner { login } } }"},
                                              {"variables", {{"id", "123"}}}}));
  EXPECT_TRUE(ytdlp.calls().empty());
}

TEST_F(RefreshDetails, TwitchAnswersThatNameNoChannelOfThisVodChangeNothing) {
  struct Case {
    std::string platform_id, answer, message;
  };
  // The checks run in stages: a video must be there, its id must be the string "123" (the number
  // 123 counts as another VOD), and only then must the owner have a login that isn't empty. Stored
  // ids work with or without the v, but only one v is taken off, so "vv123" is refused before the
  // network is used.
  const std::vector<Case> cases = {
      {"v123", R"({"data":{"video":null}})", "Twitch doesn't know this VOD."},
      {"v123", R"({"data":{}})", "Twitch doesn't know this VOD."},
      {"v123", R"({"data":{"video":{"id":"999","owner":{"login":"x"}}}})", "Twitch answered for another VOD."},
      {"v123", R"({"data":{"video":{"id":123,"owner":{"login":"x"}}}})", "Twitch answered for another VOD."},
      {"v123", R"({"data":{"video":"123"}})", "Twitch answered for another VOD."},
      {"123", R"({"data":{"video":{"id":"123","owner":{"login":""}}}})", "Twitch named no channel for this VOD."},
      {"123", R"({"data":{"video":{"id":"123","owner":null}}})", "Twitch named no channel for this VOD."},
      {"vv123", R"({"data":{"video":{"id":"123","owner":{"login":"x"}}}})", "not a Twitch VOD's id"},
  };
  // Counts the cases that reach Twitch. Eight cases with one refused beforehand make seven
  // requests, which shows that each of the other refusals came from reading an answer.
  size_t asked = 0;
  for (const Case& c : cases) {
    graphql_answers(Json::parse(c.answer));
    int64_t id = site_vod("twitch", c.platform_id, "https://www.twitch.tv/videos/123");
    EXPECT_EQ(refused_refresh(id), c.message) << c.platform_id << " " << c.answer;
    forget(id);
    asked += c.platform_id != "vv123";
  }
  EXPECT_EQ(requests_to("/gql"), asked);  // vv123 asks nothing
}

TEST_F(RefreshDetails, FilesAndMissingVodsAndAMissingDownloaderHaveNoSiteToAsk) {
  // Three different marks make a VOD a file: the platform "local", a source_path, or a
  // received_ext. The last two win even though the row names a site and has a web link.
  int64_t file = site_vod("local", "f", "file:///x.mp4");
  int64_t picked = site_vod("vimeo", "42", "https://vimeo.com/42");
  lib.prepare("UPDATE vods SET source_path = '/videos/x.mp4' WHERE id = ?1").bind_all(picked).run();
  int64_t attached = site_vod("twitch", "v123", "https://www.twitch.tv/videos/123");
  lib.prepare("UPDATE vods SET received_ext = 'mp4' WHERE id = ?1").bind_all(attached).run();
  for (int64_t id : {file, picked, attached})
    EXPECT_EQ(refused_refresh(id), "A file on this computer has no site to ask.") << id;
  EXPECT_EQ(refused("refresh_details", {{"vodId", 999}}), "That VOD is gone.");

  // Twitch is asked over GraphQL, not through yt-dlp, yet a missing program refuses this refresh
  // too. The empty request list below shows that the program is looked for before the site is
  // asked.
  fs::remove(ytdlp.program());
  int64_t twitch = site_vod("twitch", "v5", "https://www.twitch.tv/videos/5");
  EXPECT_EQ(refused_refresh(twitch), "The video downloader isn't installed yet.");
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(RefreshDetails, KickAndYoutubeAnswerTheirWay) {
  using larkspool::testing::kick_vod_id;
  site.route("POST", larkspool::testing::kick_playback_path, [](const FakeRequest&) {
    return FakeResponse::text(
        larkspool::write_json(larkspool::testing::kick_playback_answer("https://stream.kick.com/m.m3u8")));
  });
  int64_t kick = site_vod("kick", kick_vod_id, larkspool::testing::kick_link);
  Json vod = refresh(kick).json();
  EXPECT_EQ(vod["channel_login"], "SomeOne");
  EXPECT_EQ(vod["channel_url"], old_url);
  // The same link and the same faked answer, but a different stored id. The playback answer
  // describes kick_vod_id, so the mismatch is found only after Kick has answered.
  int64_t other = site_vod("kick", "another-id", larkspool::testing::kick_link);
  EXPECT_EQ(refused_refresh(other), "The site answered with another video, so nothing changed.");

  // In this answer the video's id appears only inside the iframe's embed address, and the login
  // only as the last part of author_url. Here the address is replaced too, unlike with Twitch and
  // Kick.
  site.route("GET", "/oembed", [](const FakeRequest&) {
    return FakeResponse::text(
        R"({"html":"<iframe src=\"https://www.youtube.com/embed/abcdefghijk?feature=oembed\"></iframe>","author_url":"https://www.youtube.com/@Some_One"})");
  });
  int64_t youtube = site_vod("youtube", "abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk");
  vod = refresh(youtube).json();
  EXPECT_EQ(vod["channel_login"], "@Some_One");
  EXPECT_EQ(vod["channel_url"], "https://www.youtube.com/@Some_One");
  EXPECT_TRUE(ytdlp.calls().empty());
}

TEST_F(RefreshDetails, OtherSitesAskYtDlpAndAnAnswerForAnotherVideoChangesNothing) {
  int64_t id = site_vod("vimeo", "42", "https://vimeo.com/42");
  // One yt-dlp run that prints one JSON object. `more` is pasted in before the closing brace, so
  // it must be empty or begin with a comma.
  auto answer = [](std::string video, std::string more) {
    return Json::array({{{"out", R"({"id":")" + video + R"(","webpage_url":"https://vimeo.com/)" + video +
                                     R"(","extractor_key":"Vimeo","title":"T")" + more + "}"}}});
  };
  ytdlp.run(answer("43", ""));
  EXPECT_EQ(refused_refresh(id), "The site answered with another video, so nothing changed.");
  EXPECT_FALSE(probe_left());

  // The right video but no uploader fields: the refresh succeeds and sends its event, while the
  // stored channel stays instead of being emptied.
  ytdlp.run(answer("42", ""));
  Answered a = refresh(id);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(channel(id), unchanged());
  EXPECT_EQ(events.named("vod").back(), a.json());

  // Both a display name and an id are given, and the id "uu" becomes the login, not "U".
  ytdlp.run(answer("42", R"(,"uploader":"U","uploader_id":"uu","uploader_url":"https://vimeo.com/uu")"));
  EXPECT_EQ(refresh(id).json()["channel_login"], "uu");
  EXPECT_EQ(channel(id), "uu|https://vimeo.com/uu\n");
  EXPECT_FALSE(probe_left());
  auto calls = ytdlp.calls();
  ASSERT_EQ(calls.size(), 3u);
  // The last argument of the run is the stored link itself.
  EXPECT_EQ(calls[0].back(), "https://vimeo.com/42");

  // A Twitch clip's slug is no VOD id: yt-dlp is asked.
  int64_t clip = site_vod("twitch", "SomeClip", "https://clips.twitch.tv/SomeClip");
  // The answer's id is "1" while the row holds "SomeClip". Only display_id agrees with the row,
  // and that is enough for the answer to be accepted as the same video.
  ytdlp.run(Json::array(
      {{{"out",
         R"({"display_id":"SomeClip","id":"1","webpage_url":"https://clips.twitch.tv/SomeClip","extractor_key":"TwitchClips","title":"T","uploader_id":"clipper"})"}}}));
  EXPECT_EQ(refresh(clip).json()["channel_login"], "clipper");
  EXPECT_EQ(requests_to("/gql"), 0u);
}

TEST_F(RefreshDetails, AStoredLinkThatIsNoLongerSafeIsNeverFollowed) {
  struct Case {
    std::string platform, platform_id, url, message;
  };
  const std::string not_public = "Larkspool doesn't follow links to this computer or the local network.";
  const std::string web_only = "Larkspool only follows web links (https://…).";
  // The first two links lead to this computer or the local network, the next two have a scheme
  // other than https. The Kick row shows that the check also covers a site with its own way of
  // asking, not only links handed to yt-dlp.
  const std::vector<Case> cases = {
      {"vimeo", "42", "https://127.0.0.1/42", not_public},
      {"vimeo", "42", "https://nas.local/42", not_public},
      {"vimeo", "42", "http://vimeo.com/42", web_only},
      {"vimeo", "42", "file:///etc/passwd", web_only},
      {"kick", larkspool::testing::kick_vod_id, "http://kick.com/SomeOne/videos/" + larkspool::testing::kick_vod_id,
       web_only},
  };
  for (const Case& c : cases) {
    int64_t id = site_vod(c.platform, c.platform_id, c.url);
    EXPECT_EQ(refused_refresh(id), c.message) << c.url;
    forget(id);
  }
  EXPECT_TRUE(ytdlp.calls().empty());
  EXPECT_TRUE(site.requests().empty());
  EXPECT_FALSE(probe_left());
}

TEST_F(RefreshDetails, ASecondRefreshWhileTheFirstAsksAnswersNull) {
  int64_t id = site_vod("twitch", "v123", "https://www.twitch.tv/videos/123");
  std::promise<void> release;
  // A shared_future, because the handler keeps a copy of it and waits on it for each request, and
  // this test makes two.
  std::shared_future<void> released = release.get_future().share();
  site.route("POST", "/gql", [released](const FakeRequest&) {
    // The limit ends a failing test: if an assertion returns before set_value, the destructor of
    // `first` blocks until this handler gives up waiting.
    released.wait_for(120s);
    return FakeResponse::text(R"({"data":{"video":{"id":"123","owner":{"login":"newname"}}}})");
  });
  auto first = std::async(std::launch::async, [&] { return refresh(id); });
  // Once the request has arrived the first refresh is surely under way, so the second can't
  // overtake it and become the one that asks.
  ASSERT_TRUE(site.wait_for_requests(1, 60s));
  Answered second = refresh(id);
  EXPECT_EQ(second.status, 200);
  // Null with status 200 is no refusal: the second call ends at once, without a request of its
  // own.
  EXPECT_EQ(second.json(), nullptr);
  release.set_value();
  EXPECT_EQ(first.get().json()["channel_login"], "newname");
  EXPECT_EQ(requests_to("/gql"), 1u);

  // After the first has ended, the same VOD can be refreshed again. The promise is already
  // fulfilled, so the handler answers without waiting.
  EXPECT_EQ(refresh(id).json()["channel_login"], "newname");
  EXPECT_EQ(requests_to("/gql"), 2u);
}

}  // namespace
}  // namespace larkspool::desktop
