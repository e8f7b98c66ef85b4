// The annotations service seen from the program: the background checks of added and refreshed
// VODs, the check commands and the offer, and the streamers' documents, against a loopback
// service.
#include <gtest/gtest.h>

#include "apps/desktop/commands/annotations/checks.h"
#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/tests/sites_fixture.h"
#include "apps/desktop/tests/vods_fixture.h"
#include "core/annotations/service.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/scoped_env.h"

namespace larkspool::desktop {
namespace {
using larkspool::Json;
using larkspool::testing::FakeRequest;
using larkspool::testing::FakeResponse;
using testing::Answered;
using namespace std::chrono_literals;

// Writes a whole settings file built from the defaults, so whatever else a test had saved there is
// lost. The tests call it again midway, and the next command follows the new value without the
// state being rebuilt.
void set_asking(const larkspool::LibraryFolders& folders, bool ask) {
  larkspool::Settings s = larkspool::default_settings();
  s.ask_for_annotations = ask;
  larkspool::save_settings(larkspool::settings_file(folders), s);
}

// The service at files.example knows the VODs given a route; the user lets it be asked.
struct Checks : testing::SitesTest {
  // A member, so the address is in place before the constructor body and the test body run, and
  // the old value comes back when the fixture goes.
  larkspool::testing::ScopedEnv base{larkspool::kAnnotationsUrlVariable, "https://files.example"};
  Checks() { set_asking(folders, true); }

  // Answers HEAD alone for the path. The handler runs after this call has returned, so it captures
  // by value; a reference to the status or the tag would dangle. Giving a tag replaces the whole
  // header list of the answer.
  void knows(const std::string& path, int status, std::optional<std::string> etag = std::nullopt) {
    site.route("HEAD", path, [=](const FakeRequest&) {
      FakeResponse r = FakeResponse::text("", status);
      if (etag) r.headers = {{"ETag", *etag}};
      return r;
    });
  }
  // The platform is put in by a second statement because the helper is given the platform's id and
  // nothing else here. Together the two make up the path the service is asked for, as in
  // /annotations/kick/k1.json.
  int64_t site_vod(const std::string& platform, const std::string& platform_id) {
    int64_t id = add_listed_vod({.platform_id = platform_id});
    lib.prepare("UPDATE vods SET platform = ?2 WHERE id = ?1").bind_all(id, platform).run();
    return id;
  }
  larkspool::Vod vod_of(int64_t id) { return *larkspool::get_vod(lib, id); }
  // Checks run in the background, so a test has to wait here before it reads rows, events or
  // requests. False means the work was still going after the two minutes.
  bool checks_ended() { return state->background.wait_idle(120s); }
  // Counts from the start of the test, so a test with several cases has to compare against an
  // earlier count.
  size_t heads() {
    size_t n = 0;
    for (const auto& r : site.requests()) n += r.method == "HEAD";
    return n;
  }
  // What the library holds of a check: columns joined by a bar, null written as ~, and a newline
  // after the row. The version keeps the quotes of the ETag, so a VOD found with tag "v1" reads
  // available|"v1".
  std::string row(int64_t id) {
    return rows("SELECT annotations, annotations_version FROM vods WHERE id = " + std::to_string(id));
  }
};

// The 404 case is served with a tag as well, yet its version must stay null: a tag counts for
// nothing unless the document is there. The local case has a route answering 200, so its untouched
// row and zero requests show that the platform alone rules it out.
TEST_F(Checks, ANewVodOfACoveredSiteIsCheckedAndOffered) {
  struct Case {
    std::string platform, platform_id;
    int status;
    std::string row;  // after the check
    bool found;
  } cases[] = {
      {"kick", "k1", 200, "available|\"v1\"\n", true},
      {"twitch", "v22", 200, "available|\"v1\"\n", true},
      {"youtube", "abcdefghijk", 200, "available|\"v1\"\n", true},
      {"youtube", "zzzzzzzzzzz", 404, "none|~\n", false},
      {"local", "file-1", 200, "~|~\n", false},
  };
  for (const auto& c : cases) {
    knows("/annotations/" + c.platform + "/" + c.platform_id + ".json", c.status, "\"v1\"");
    const int64_t id = site_vod(c.platform, c.platform_id);
    // Requests and events pile up over the cases, so both are counted anew before each one.
    const size_t heads_before = heads(), vods_before = vod_events();
    after_vod_added(*state, vod_of(id), true);
    ASSERT_TRUE(checks_ended()) << c.platform;
    EXPECT_EQ(row(id), c.row) << c.platform_id;
    EXPECT_EQ(heads() - heads_before, c.platform == "local" ? 0u : 1u) << c.platform_id;
    auto found = events.named("annotations-found");
    // Earlier offers are still in the list, so a case without an offer is told by the last one
    // naming another VOD. In the 404 case the last offer is that of abcdefghijk, and the
    // comparison gives false as expected.
    EXPECT_EQ(!found.empty() && found.back() == Json(id), c.found) << c.platform_id;
    if (c.platform != "local") {
      EXPECT_GE(vod_events(), vods_before + 2) << c.platform_id;  // the add's and the check's
      // The row's change is announced before the offer.
      auto all = events.all();
      // Walks the events in the order they were sent. The flag goes up at the record that carries
      // the check's result, so an offer met before that fails; after the loop the flag must be up
      // even where no offer was due.
      bool announced = false;
      for (const auto& e : all) {
        if (e.name == "vod" && e.payload["id"] == id && e.payload["annotations"] == (c.found ? "available" : "none"))
          announced = true;
        if (e.name == "annotations-found" && e.payload == Json(id)) EXPECT_TRUE(announced) << c.platform_id;
      }
      EXPECT_TRUE(announced) << c.platform_id;
    }
    // Beginning succeeds when no check of this VOD is registered, and it registers one itself. It
    // has to be ended again, or the id would stay taken for whoever asks next.
    EXPECT_TRUE(begin_annotations_check(id)) << "the check left the registry";
    end_annotations_check(id);
  }
}

// Two separate reasons for not asking, tried one after the other on the same VOD. The route would
// answer 200, so a request that did go out would show in the count and as an offer.
TEST_F(Checks, NothingIsAskedWhileTheSettingIsOffOrACheckOfTheVodRuns) {
  knows("/annotations/kick/k1.json", 200);
  const int64_t id = site_vod("kick", "k1");
  set_asking(folders, false);
  after_vod_added(*state, vod_of(id), true);
  ASSERT_TRUE(checks_ended());
  EXPECT_EQ(heads(), 0u);
  EXPECT_TRUE(events.named("annotations-found").empty());
  // This claim is kept on purpose until the end of the test: it plays the running check in the
  // second half.
  EXPECT_TRUE(begin_annotations_check(id));  // the off check left the registry too

  // With the setting on again, the claim above is the one thing left that can hold the check back.
  set_asking(folders, true);
  after_vod_added(*state, vod_of(id), true);  // a check of it runs: no second one
  ASSERT_TRUE(checks_ended());
  EXPECT_EQ(heads(), 0u);
  end_annotations_check(id);
}

// The imported version is held bare and the published one is a quoted ETag, so abc against "ABC"
// counts as the same: quotes and letter case don't matter. With "abd" the two differ and the offer
// is made. In the last case the versions agree, but the transcript came from another model than
// "imported", which is enough for an offer.
TEST_F(Checks, ARefreshedVodIsOfferedOnlyWhatItHasNotGot) {
  struct Case {
    std::string name, imported, published, model;
    bool found;
  } cases[] = {
      {"the imported ones are current", "abc", "\"ABC\"", "imported", false},
      {"newer ones are published", "abc", "\"abd\"", "imported", true},
      {"the lines were made here", "abc", "\"abc\"", "small", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string platform_id = "k" + std::to_string(++n);
    knows("/annotations/kick/" + platform_id + ".json", 200, c.published);
    const int64_t id = site_vod("kick", platform_id);
    lib.prepare("UPDATE vods SET annotations_imported = ?2 WHERE id = ?1").bind_all(id, c.imported).run();
    // The model named on the stretch is what tells an imported transcript from one made here.
    add_stretch(id, 0, 10, "done", c.model);
    add_line(id, 0, 1, "hello");
    const size_t found_before = events.named("annotations-found").size();
    start_annotations_check(*state, vod_of(id), CheckCause::refreshed);
    ASSERT_TRUE(checks_ended());
    // The version is stored just as the service sent it, quotes and capitals included; the looser
    // comparison doesn't change what is kept, and it is kept whether or not an offer follows.
    EXPECT_EQ(rows("SELECT annotations_version FROM vods WHERE id = " + std::to_string(id)), c.published + "\n");
    EXPECT_EQ(events.named("annotations-found").size() - found_before, c.found ? 1u : 0u) << c.name;
  }
}

TEST_F(Checks, RefreshDetailsChecksTheVod) {
  larkspool::testing::FakeYtDlp ytdlp{folders.storage / "bin"};
  const int64_t id = site_vod("twitch", "v123");
  lib.prepare("UPDATE vods SET url = 'https://www.twitch.tv/videos/123' WHERE id = ?1").bind_all(id).run();
  graphql_answers(Json::parse(R"({"data":{"video":{"id":"123","owner":{"login":"newname"}}}})"));
  knows("/annotations/twitch/v123.json", 200, "\"v9\"");
  // The command's own answer says nothing of the check, which goes on in the background; hence the
  // wait before the row is read.
  Answered a = call("refresh_details", {{"vodId", id}});
  ASSERT_EQ(a.status, 200) << a.body;
  ASSERT_TRUE(checks_ended());
  EXPECT_EQ(row(id), "available|\"v9\"\n");
  EXPECT_EQ(events.named("annotations-found"), std::vector<Json>{Json(id)});
}

// Unlike the checks above, this command asks before it answers, so the row can be read straight
// after the call with no waiting.
TEST_F(Checks, CheckAnnotationsAsksNowAndAnswersTheOffer) {
  knows("/annotations/kick/k1.json", 200, "\"v1\"");
  knows("/annotations/kick/k2.json", 500);
  const int64_t known = site_vod("kick", "k1"), failing = site_vod("kick", "k2"), local = site_vod("local", "f");

  Answered a = call("check_annotations", {{"vodId", known}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(
      a.body,
      R"({"asked":true,"can_have":true,"offer":{"available":"available","up_to_date":false,"local_transcript":false,"newer":false}})");
  EXPECT_EQ(row(known), "available|\"v1\"\n");

  // A failing host is an error to the user and not a "none": the row stays null in both columns,
  // so the VOD still counts as unchecked.
  EXPECT_EQ(refused("check_annotations", {{"vodId", failing}}),
            "Couldn't check for a Wrenfeed: ask the file host: HEAD https://files.example/annotations/kick/k2.json: "
            "HTTP status 500");
  EXPECT_EQ(row(failing), "~|~\n");

  const size_t asked = heads();
  a = call("check_annotations", {{"vodId", local}});
  // For a local VOD can_have is false, whatever the setting. For a covered one with the setting
  // off, can_have stays true and the offer still tells what the earlier check stored.
  EXPECT_EQ(
      a.body,
      R"({"asked":false,"can_have":false,"offer":{"available":"unknown","up_to_date":false,"local_transcript":false,"newer":false}})");
  set_asking(folders, false);
  a = call("check_annotations", {{"vodId", known}});
  EXPECT_EQ(
      a.body,
      R"({"asked":false,"can_have":true,"offer":{"available":"available","up_to_date":false,"local_transcript":false,"newer":false}})");
  EXPECT_EQ(heads(), asked);
  EXPECT_EQ(refused("check_annotations", {{"vodId", 999}}), "That VOD is gone.");
}

TEST_F(Checks, TheOfferIsReadFromTheLibraryAlone) {
  // A VOD that was never checked has null in its row, which the offer gives as "unknown".
  const int64_t id = site_vod("kick", "k1");
  Answered a = call("annotations_offer", {{"vodId", id}});
  EXPECT_EQ(a.body, R"({"available":"unknown","up_to_date":false,"local_transcript":false,"newer":false})");
  auto held = state->write_library.lock();  // a writer holding the library's lock holds nothing up
  a = call("annotations_offer", {{"vodId", id}});
  EXPECT_EQ(a.status, 200);
  // Requests of every method are looked at here, not just HEADs.
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(Checks, CheckLibraryAnnotationsAnswersTheRefresh) {
  // A missing filter is a plain answer with nothing found, while one that is there but cut short,
  // five bytes here, is refused with an error. Routing the same path again puts the second answer
  // in place of the first.
  site.route("GET", "/annotations/filter.bin", [](const FakeRequest&) { return FakeResponse::text("", 404); });
  Answered a = call("check_library_annotations");
  EXPECT_EQ(a.body, R"({"asked":true,"confirmed":0,"found":[],"newer":[]})");
  site.route("GET", "/annotations/filter.bin", [](const FakeRequest&) { return FakeResponse::text("short"); });
  EXPECT_EQ(refused("check_library_annotations", Json::object()),
            "Couldn't check for a Wrenfeed: the annotations filter is shorter than its header");
}

TEST_F(Checks, StreamerCardsAndTheIndex) {
  site.route("GET", "/streamers.json",
             [](const FakeRequest&) { return FakeResponse::text(R"({"z":[1],"a":{"y":2,"b":3}})"); });
  site.route("GET", "/streamers/ann_1.json", [](const FakeRequest&) { return FakeResponse::text("[1,\"two\"]"); });
  site.route("GET", "/streamers/gone.json", [](const FakeRequest&) { return FakeResponse::text("", 404); });
  // Sixty-four characters is the longest id that is looked up; with one more x, below, the answer
  // is null and nothing is sent.
  const std::string longest(64, 'x');
  site.route("GET", "/streamers/" + longest + ".json", [](const FakeRequest&) {
    // The padding and the two braces come to exactly the limit here, which is accepted. The next
    // route sends one byte more and is refused, so the limit itself is still allowed.
    return FakeResponse::text(std::string(larkspool::kStreamerCardLimit - 2, ' ') + "{}");
  });
  site.route("GET", "/streamers/big.json", [](const FakeRequest&) {
    return FakeResponse::text(std::string(larkspool::kStreamerCardLimit - 1, ' ') + "{}");
  });

  // The keys come back sorted although z was served first: the document is parsed and written
  // anew, not passed through as text.
  EXPECT_EQ(call("streamer_index").body, R"({"a":{"b":3,"y":2},"z":[1]})");
  // Blanks around the id are trimmed before it is checked, so this one is looked up as ann_1; the
  // blank-only id further down is left empty and gets null.
  EXPECT_EQ(call("streamer_card", {{"id", "  ann_1\n"}}).body, R"([1,"two"])");
  EXPECT_EQ(call("streamer_card", {{"id", "gone"}}).body, "null");
  EXPECT_EQ(call("streamer_card", {{"id", longest}}).body, "{}");
  EXPECT_TRUE(refused("streamer_card", {{"id", "big"}}).starts_with("read the file host's answer: "));
  // Taken before the bad ids and compared after the setting is turned off, so one count shows that
  // neither of them sends a request.
  const size_t sent = site.requests().size();
  for (std::string bad : {std::string("Ann"), std::string("a.b"), std::string("a b"), std::string("-a"),
                          std::string("_a"), longest + "x", std::string(" \t ")})
    EXPECT_EQ(call("streamer_card", {{"id", bad}}).body, "null") << bad;
  set_asking(folders, false);
  EXPECT_EQ(call("streamer_card", {{"id", "ann_1"}}).body, "null");
  EXPECT_EQ(call("streamer_index").body, "null");
  EXPECT_EQ(site.requests().size(), sent);
}

// The whole road of a pasted link: the fake yt-dlp names a YouTube VOD the service knows.
struct AddKnownVod : testing::VodsFixture {
  larkspool::testing::FakeYtDlp ytdlp{folders.storage / "bin"};
  larkspool::testing::ScopedEnv base{larkspool::kAnnotationsUrlVariable, "https://files.example"};
  // Both the tool's answer and the route must stand before a test adds the link. The id and the
  // extractor key in the output have to lead to the path routed below, or the check would find
  // nothing.
  AddKnownVod() {
    ytdlp.run(Json::array(
        {{{"out",
           R"({"id":"abcdefghijk","webpage_url":"https://www.youtube.com/watch?v=abcdefghijk","extractor_key":"Youtube","title":"T"})"}}}));
    site.route("HEAD", "/annotations/youtube/abcdefghijk.json", [](const FakeRequest&) {
      FakeResponse r = FakeResponse::text("");
      r.headers = {{"ETag", "\"v1\""}};
      return r;
    });
  }
};

TEST_F(AddKnownVod, AddVodSendsAnnotationsFoundWhenTheSettingAllowsIt) {
  set_asking(folders, true);
  Json added = cmd_add_vod(*state, "https://www.youtube.com/watch?v=abcdefghijk", std::nullopt);
  const int64_t id = added["vod"]["id"];
  // The offer comes from background work after the add has returned, so the test waits for the
  // event instead of looking once.
  ASSERT_TRUE(events.wait_for([&](const auto& all) {
    for (const auto& e : all)
      if (e.name == "annotations-found" && e.payload == Json(id)) return true;
    return false;
  }));
  ASSERT_TRUE(state->background.wait_idle(120s));
  // This helper puts a bar after the last column too, which is why the expected text differs from
  // the one the other fixture's row gives.
  EXPECT_EQ(dump("SELECT annotations, annotations_version FROM vods WHERE id = " + std::to_string(id)),
            "available|\"v1\"|\n");
}

TEST_F(AddKnownVod, AddVodAsksNothingWhenTheSettingSaysNo) {
  set_asking(folders, false);
  cmd_add_vod(*state, "https://www.youtube.com/watch?v=abcdefghijk", std::nullopt);
  // Without this wait a check that was wrongly started could send its request after the test had
  // looked.
  ASSERT_TRUE(state->background.wait_idle(120s));
  EXPECT_TRUE(events.named("annotations-found").empty());
  // Adding a VOD may send other requests, so just the method the check uses is ruled out.
  for (const auto& r : site.requests()) EXPECT_NE(r.method, "HEAD");
}

}  // namespace
}  // namespace larkspool::desktop
