// The annotations filter refresh against a loopback service over a real library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/annotations/filter.h"
#include "core/annotations/filter_refresh.h"
#include "core/annotations/service.h"
#include "core/annotations/tests/filter_fixture.h"
#include "core/db/open.h"
#include "core/files.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"
#include "tests/support/errors.h"
#include "tests/support/https_fake.h"
#include "tests/support/library.h"
#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::filter_holding;

// An entity tag includes its quotes. The 32 hex digits mix upper and lower case, so a kept tag has
// to come back with its case unchanged.
constexpr const char* kTag = "\"0123456789abcdef0123456789ABCDEF\"";

// Starts from the defaults, so any other setting saved earlier in the test is overwritten.
void set_asking(const LibraryFolders& folders, bool ask) {
  Settings s = default_settings();
  s.ask_for_annotations = ask;
  save_settings(settings_file(folders), s);
}

// Pauses on the real clock, or turns the setting off instead.
class PauseClock : public Clock {
public:
  PauseClock(const LibraryFolders& folders) : folders_(folders) {}
  Mono now() const override { return system_clock()->now(); }
  Wall wall_now() const override { return system_clock()->wall_now(); }
  // Counts the pause in both modes. When it turns the setting off it does not wait, so the change
  // is on disk by the time the refresh goes on.
  void sleep_for(std::chrono::nanoseconds d) const override {
    ++pauses;
    if (turn_off_when_pausing) set_asking(folders_, false);
    else system_clock()->sleep_for(d);
  }
  bool turn_off_when_pausing = false;
  // Mutable because sleep_for is const in the Clock interface.
  mutable int pauses = 0;

private:
  LibraryFolders folders_;
};

// Members are built in the order written, and later ones lean on earlier ones: http takes its
// configuration from fake, and place points at library, http and clock and appends to announced.
// Keep place last when adding members.
struct Refresh : ::testing::Test, testing::TestLibrary {
  testing::HttpsFake fake{{"files.example"}};
  HttpClient http{fake.client_config()};
  testing::ScopedEnv base{kAnnotationsUrlVariable, "https://files.example"};
  Guarded<Library> library{open_library(folders)};
  PauseClock clock{folders};
  std::vector<int64_t> announced;
  FilterRefreshPlace place{folders, &library, &http, &clock,
                           [this](const Library&, int64_t vod) { announced.push_back(vod); }};

  // The service's filter: its body and entity tag (none: no header).
  void serve_filter(std::string body, std::optional<std::string> etag = std::string(kTag), int status = 200) {
    // The handler copies the body, tag and status, so it stays valid after this call returns. A
    // request that carries the same tag gets a 304; without a tag here, the body is sent every
    // time.
    fake.route("GET", "/annotations/filter.bin", [=](const FakeRequest& r) {
      if (etag && r.header("If-None-Match") == etag) return FakeResponse::text("", 304);
      FakeResponse a = FakeResponse::text(body, status);
      if (etag) a.headers = {{"ETag", *etag}};
      return a;
    });
  }
  void serve_head(const std::string& path, int status, std::optional<std::string> etag = std::nullopt) {
    fake.route("HEAD", path, [=](const FakeRequest&) {
      FakeResponse a = FakeResponse::text("", status);
      if (etag) a.headers = {{"ETag", *etag}};
      return a;
    });
  }
  // Keeps the order in which the fake lists its requests, which the tests use to check the order
  // of questions.
  std::vector<FakeRequest> requests(const std::string& method) {
    std::vector<FakeRequest> out;
    for (auto& r : fake.requests())
      if (r.method == method) out.push_back(r);
    return out;
  }
  int64_t vod(const std::string& platform, const std::string& id, std::optional<std::string> state = std::nullopt,
              std::optional<std::string> version = std::nullopt, std::optional<std::string> imported = std::nullopt,
              bool listed = true) {
    // An unlisted VOD is added by the other helper, so it differs from the rest in that alone.
    int64_t v = listed ? add_listed_vod({.platform_id = id}) : add_vod({.platform_id = id});
    // The annotation columns are written straight to the row, which lets a test start from any mix
    // of state, known version and imported version.
    lib.prepare(
           "UPDATE vods SET platform = ?2, annotations = ?3, annotations_version = ?4, annotations_imported = ?5 WHERE "
           "id = ?1")
        .bind_all(v, platform, state, version, imported)
        .run();
    return v;
  }
  // A missing version shows as ~, so a row marked none without one reads "none|~|\n".
  std::string row(int64_t v) {
    return dump("SELECT annotations, annotations_version FROM vods WHERE id = " + std::to_string(v));
  }
  std::optional<std::string> kept(const fs::path& p) { return read_file_if_exists(p); }
};

TEST_F(Refresh, TheFilterAndTheRowsDecideAndOnlyTheRestIsAskedAboutPaced) {
  // Each row and why it is or is not asked about.
  const int64_t local = vod("local", "l1");  // not a site the service covers
  // The filter below does hold twitch:t0, so being unlisted is the only thing that keeps this row
  // out.
  const int64_t unlisted = vod("twitch", "t0", std::nullopt, std::nullopt, std::nullopt, false);  // no whole clip
  const int64_t outside = vod("twitch", "t1", "none");                                            // not in the filter
  const int64_t available = vod("twitch", "t2", "available");                                     // found from the row
  const int64_t unknown = vod("kick", "k1");                                                      // asked: found
  // W/"ABC" and abc count as one version, since the weak mark, quotes and case are ignored. The
  // filter also holds youtube:y1:abc, so the imported version is still current and no question is
  // needed.
  const int64_t current = vod("youtube", "y1", "available", "W/\"ABC\"", "abc");  // current from the filter
  // The row already knows version def while abc was imported, which settles it without asking.
  const int64_t changed = vod("twitch", "t3", "available", "def", "abc");         // newer from the row
  // The row has no known version and the filter lacks twitch:t4:abc, so only the service can tell.
  // It answers "ZZZ", which differs from abc.
  const int64_t unsure = vod("twitch", "t4", "available", std::nullopt, "abc");   // asked: newer
  // The answer q matches the imported W/"Q", so this row is confirmed but is not listed as newer.
  const int64_t same = vod("youtube", "y2", "none", std::nullopt, "W/\"Q\"");     // asked: same version
  // An entry is platform:id, or platform:id:version for a version the service still has.
  serve_filter(filter_holding({"local:l1", "twitch:t0", "twitch:t2", "kick:k1", "youtube:y1", "youtube:y1:abc",
                               "twitch:t3", "twitch:t4", "youtube:y2"}));
  serve_head("/annotations/kick/k1.json", 200);
  serve_head("/annotations/twitch/t4.json", 200, "\"ZZZ\"");
  serve_head("/annotations/youtube/y2.json", 200, "q");
  std::map<int64_t, std::string> before;
  for (int64_t v : {local, unlisted, outside, available, current, changed}) before[v] = row(v);

  FilterRefresh r = refresh_annotations_filter(place);
  EXPECT_TRUE(r.asked);
  // The first was found from its row and the second by asking, so found is wider than what was
  // asked.
  EXPECT_EQ(r.found, (std::vector<int64_t>{available, unknown}));
  EXPECT_EQ(r.newer, (std::vector<int64_t>{changed, unsure}));
  EXPECT_EQ(r.confirmed, 3u);
  // Only rows that were asked about are announced, including the one whose version turned out the
  // same.
  EXPECT_EQ(announced, (std::vector<int64_t>{unknown, unsure, same}));

  auto heads = requests("HEAD");
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].path, "/annotations/kick/k1.json");
  EXPECT_EQ(heads[1].path, "/annotations/twitch/t4.json");
  EXPECT_EQ(heads[2].path, "/annotations/youtube/y2.json");
  EXPECT_GE(heads[1].received - heads[0].received, 500ms);
  EXPECT_GE(heads[2].received - heads[1].received, 500ms);
  // Pauses fall between questions, so three questions take two, with none before the first or
  // after the last.
  EXPECT_EQ(clock.pauses, 2);

  // The service sent no tag for this one, so the row becomes available with no version.
  EXPECT_EQ(row(unknown), "available|~|\n");
  // The tag is stored as it was received, quotes included; ignoring them is left to the
  // comparison.
  EXPECT_EQ(row(unsure), "available|\"ZZZ\"|\n");
  EXPECT_EQ(row(same), "available|q|\n");
  for (int64_t untouched : {local, unlisted, outside, available, current, changed})
    EXPECT_EQ(row(untouched), before[untouched]) << untouched;
}

TEST_F(Refresh, NothingIsAskedWhileTheSettingIsOff) {
  set_asking(folders, false);
  vod("kick", "k1");
  serve_filter(filter_holding({"kick:k1"}));
  FilterRefresh r = refresh_annotations_filter(place);
  EXPECT_FALSE(r.asked);
  EXPECT_EQ(r.confirmed, 0u);
  // Even the filter itself is not fetched, though it would have matched the row.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Refresh, TurningTheSettingOffDuringAPauseStopsTheQuestions) {
  const int64_t first = vod("kick", "k1");
  vod("kick", "k2");
  vod("kick", "k3");
  serve_filter(filter_holding({"kick:k1", "kick:k2", "kick:k3"}));
  // Answers the HEAD requests, which have no route of their own here, so all three VODs would be
  // found if they were asked about.
  fake.route_rest([](const FakeRequest&) { return FakeResponse::text("", 200); });
  clock.turn_off_when_pausing = true;
  FilterRefresh r = refresh_annotations_filter(place);
  // The first question goes out before any pause. The setting is turned off in the pause that
  // follows, so it must be read again before the second.
  EXPECT_EQ(r.confirmed, 1u);
  EXPECT_EQ(r.found, std::vector<int64_t>{first});
  EXPECT_EQ(requests("HEAD").size(), 1u);
}

TEST_F(Refresh, AFailedQuestionEndsTheRefreshAndKeepsWhatWasWritten) {
  const int64_t first = vod("kick", "k1");
  vod("kick", "k2");
  serve_filter(filter_holding({"kick:k1", "kick:k2"}));
  // A 404 is a valid answer, that there are no annotations, and the refresh goes on; the 500 for
  // the next VOD is a failure and ends it.
  serve_head("/annotations/kick/k1.json", 404);
  serve_head("/annotations/kick/k2.json", 500);
  Error e = testing::thrown_by([&] { refresh_annotations_filter(place); });
  EXPECT_TRUE(e.message().starts_with("ask the file host: HEAD https://files.example/annotations/kick/k2.json"))
      << e.message();
  // Each answer is written before the next question, so the failure on k2 does not undo k1.
  EXPECT_EQ(row(first), "none|~|\n");
}

TEST_F(Refresh, AFilterIsKeptWithItsTagAndAskedForAgainConditionally) {
  const std::string body = filter_holding({"kick:k1"});
  serve_filter(body);
  EXPECT_TRUE(refresh_annotations_filter(place).asked);
  EXPECT_EQ(kept(annotations_filter_file(folders)), body);
  EXPECT_EQ(kept(annotations_filter_etag_file(folders)), kTag);
  // The part file must not be left behind once the filter is in place.
  EXPECT_FALSE(fs::exists(annotations_filter_part_file(folders)));

  // A 304 writes nothing: the files stay as they were, to their times.
  const auto filter_time = fs::last_write_time(annotations_filter_file(folders));
  const auto tag_time = fs::last_write_time(annotations_filter_etag_file(folders));
  // Added after the filter was stored. Its state is already available, so a match in the kept
  // filter is enough to find it without a HEAD request.
  const int64_t v = vod("kick", "k1", "available");
  FilterRefresh r = refresh_annotations_filter(place);
  EXPECT_EQ(r.found, std::vector<int64_t>{v});  // the kept filter was used
  auto gets = requests("GET");
  ASSERT_EQ(gets.size(), 2u);
  // Nothing was kept before the first refresh, so that request carries no condition.
  EXPECT_EQ(gets[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(gets[1].header("If-None-Match"), kTag);
  EXPECT_EQ(fs::last_write_time(annotations_filter_file(folders)), filter_time);
  EXPECT_EQ(fs::last_write_time(annotations_filter_etag_file(folders)), tag_time);
  EXPECT_FALSE(fs::exists(annotations_filter_part_file(folders)));
}

TEST_F(Refresh, AKeptTagIsSentOnlyWhenItStillLooksLikeOne) {
  const std::string body = filter_holding({"kick:k1"});
  // A filter is on disk beside the tag, so the form of the tag is what decides whether it is sent.
  write_file_atomic(annotations_filter_file(folders), body);
  // A tag is sent if it holds 32 hex digits in quotes, after trailing white space is dropped. The
  // case with a line break inside would add a second header if sent as it stands, and the last one
  // has a g among its digits.
  struct Case {
    std::string tag;
    bool sent;
  } cases[] = {
      {std::string(kTag) + "\n", true},
      {"", false},
      {"  \n", false},
      {std::string(kTag) + "\r\nX-Injected: 1", false},
      {"\"0123456789abcdef0123456789abcde\"", false},  // 31 digits
      {"W/\"0123456789abcdef0123456789abcdeg\"", false},
  };
  for (const auto& c : cases) {
    // Written again in each round, because a refresh may replace or delete it. The service sends
    // no tag, so it answers with the full body each time.
    write_file_atomic(annotations_filter_etag_file(folders), c.tag);
    serve_filter(body, std::nullopt);
    const size_t before = requests("GET").size();
    refresh_annotations_filter(place);
    auto gets = requests("GET");
    ASSERT_EQ(gets.size(), before + 1);
    EXPECT_EQ(gets.back().header("If-None-Match").has_value(), c.sent) << c.tag;
    EXPECT_EQ(gets.back().header("X-Injected"), std::nullopt);
  }
}

TEST_F(Refresh, AnswersThatKeepOrDeleteTheFiles) {
  const std::string old_body = filter_holding({"kick:old"});
  // Puts back a filter and a well-formed tag that differs from kTag, so the fake answers with its
  // body and not with a 304.
  auto keep_old = [&] {
    write_file_atomic(annotations_filter_file(folders), old_body);
    write_file_atomic(annotations_filter_etag_file(folders), "\"ffffffffffffffffffffffffffffffff\"");
  };
  // 100 bytes of 0xff set all 800 bits, so any probe hits and the filter would say yes to every
  // VOD.
  const std::string full = testing::filter_file(std::string(100, '\xff'), 800, 1);
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string> etag;
    int status;
    std::string error;  // empty: none
    // No value means the file must be gone. A 404 or 403 removes both files without an error, and
    // a new filter whose tag can't be kept removes the old tag, which would otherwise describe
    // another body.
    std::optional<std::string> filter_after, tag_after;
  } cases[] = {
      {"gone", "", std::nullopt, 404, "", std::nullopt, std::nullopt},
      {"forbidden", "", std::nullopt, 403, "", std::nullopt, std::nullopt},
      {"a weak tag of another length", filter_holding({"kick:new"}), "W/\"abc\"", 200, "", filter_holding({"kick:new"}),
       std::nullopt},
      {"a filter that does not read", full, std::string(kTag), 200,
       "the annotations filter says yes to about 100% of the VODs not in it", old_body,
       "\"ffffffffffffffffffffffffffffffff\""},
      {"another success", "x", std::nullopt, 202, "the file host answered 202 for the annotations filter", old_body,
       "\"ffffffffffffffffffffffffffffffff\""},
      {"a failure", "", std::nullopt, 500,
       "ask the file host for the annotations filter: GET https://files.example/annotations/filter.bin: HTTP status "
       "500",
       old_body, "\"ffffffffffffffffffffffffffffffff\""},
  };
  for (const auto& c : cases) {
    // Each case starts from the same two files, whatever the one before it did to them.
    keep_old();
    serve_filter(c.body, c.etag, c.status);
    std::string error;
    try {
      FilterRefresh r = refresh_annotations_filter(place);
      EXPECT_TRUE(r.asked) << c.name;
    } catch (const Error& e) {
      error = e.message();
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(kept(annotations_filter_file(folders)), c.filter_after) << c.name;
    EXPECT_EQ(kept(annotations_filter_etag_file(folders)), c.tag_after) << c.name;
  }
}

TEST_F(Refresh, UnchangedWithNoneKeptIsAnError) {
  // Answers 304 even to a request without a condition, which leaves the refresh with no filter to
  // use.
  fake.route("GET", "/annotations/filter.bin", [](const FakeRequest&) { return FakeResponse::text("", 304); });
  EXPECT_EQ(testing::thrown_by([&] { refresh_annotations_filter(place); }).message(),
            "the file host said the annotations filter is unchanged, and none is kept");
}

TEST_F(Refresh, AFilterBodyAboveItsCapIsRefused) {
  // One byte above the limit is enough to be refused, and the check below shows that nothing of it
  // is stored as the filter.
  std::string body(kFilterLimit + 1, '\0');
  serve_filter(body);
  EXPECT_EQ(testing::thrown_by([&] { refresh_annotations_filter(place); }).message(),
            "get the annotations filter: https://files.example/annotations/filter.bin is larger than expected");
  EXPECT_FALSE(fs::exists(annotations_filter_file(folders)));
}

}  // namespace
}  // namespace larkspool
