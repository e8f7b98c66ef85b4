#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/net/messages.h"
#include "core/process/group_state.h"
#include "core/process/tests/child_test_util.h"
#include "core/sites/lookup.h"
#include "core/sites/messages.h"
#include "core/sites/tests/site_checks.h"
#include "core/sites/tests/site_fakes.h"
#include "core/sites/ytdlp_json.h"
#include "core/thread.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

const std::string youtube_answer =
    R"({"id":"v1","webpage_url":"https://www.youtube.com/watch?v=v1","extractor_key":"Youtube","title":"T"})";
const std::string stream_answer = R"({"id":"s1","webpage_url":"https://stream.kick.com/x","title":"Stream"})";

struct Lookup : ::testing::Test {
  TempDir dir;
  FakeYtDlp fake{dir / "bin"};
  YtDlpTool tool{fake.program(), std::nullopt};
  CancelFlag cancel = new_cancel_flag();
  SiteFakes sites;
  fs::path info = dir / "7.info.json";

  VodInfo lookup(const std::string& link) { return lookup_link(tool, link, info, cancel, sites.http); }
  std::string failure(const std::string& link) {
    return thrown_by([&] { lookup(link); }).message();
  }
  const Json failing = Json::array({{{"err", "ERROR: [kick] x: Unable to extract the stream"}}, {{"exit", 1}}});
};

}  // namespace

TEST_F(Lookup, RunsYtDlpForTheDetailsAndKeepsItsAnswer) {
  // A download that has the older file open goes on reading it whole: the new one is renamed
  // over it, never written into it.
  write_file_atomic(info, "older");
  std::ifstream reading(info);
  fake.run(Json::array({{{"out", youtube_answer}}, {{"err", "WARNING: ignored"}}}));
  VodInfo v = lookup("https://www.youtube.com/watch?v=v1");
  std::string seen((std::istreambuf_iterator<char>(reading)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "older");
  EXPECT_EQ(v.platform, "youtube");
  EXPECT_EQ(v.title, "T");
  EXPECT_EQ(fake.calls(),
            (std::vector<Args>{{"--ignore-config", "--no-plugin-dirs", "--use-extractors", "default,-generic", "-J",
                                "--no-playlist", "--no-warnings", "--", "https://www.youtube.com/watch?v=v1"}}));
  EXPECT_EQ(read_file(info), youtube_answer + "\n");
  EXPECT_FALSE(fs::exists(info.string() + ".new"));
  EXPECT_TRUE(sites.https.requests().empty());
}

TEST_F(Lookup, AFailedLookupLeavesTheOlderFileAsItWas) {
  write_file_atomic(info, "older");
  fake.run(Json::array({{{"out", R"({"_type":"playlist","id":"p","webpage_url":"https://x.example/p"})"}}}));
  EXPECT_EQ(failure("https://x.example/p"), sites_texts::playlist_link);
  fake.run(Json::array({{{"out", "not json"}}}));
  EXPECT_TRUE(failure("https://x.example/p").starts_with("parse yt-dlp output: "));
  fake.run(Json::array({{{"err", "ERROR: [x] p: Video unavailable"}}, {{"exit", 2}}}));
  EXPECT_EQ(failure("https://x.example/p"), sites_texts::video_unavailable);
  EXPECT_EQ(read_file(info), "older");
}

TEST_F(Lookup, AnAnswerOverTheCapIsRefused) {
  fake.run(Json::array({{{"out_bytes", 101}}}));
  Error over = thrown_by([&] { run_ytdlp_json(ytdlp_common_args(tool), "x", cancel, *system_clock(), 100); });
  EXPECT_EQ(over.message(), "yt-dlp's answer is larger than expected");
  fake.run(Json::array({{{"out", "[1, 2]"}}}));
  EXPECT_EQ(run_ytdlp_json(ytdlp_common_args(tool), "x", cancel, *system_clock(), 7).output, "[1, 2]\n");
}

TEST_F(Lookup, ACancelEndsTheRunAndAKickLinkIsNotTriedOnKick) {
  expect_cancel_ends_a_silent_run(fake, cancel, [&] { lookup(kick_link); });
  EXPECT_TRUE(sites.https.requests().empty());
  EXPECT_FALSE(fs::exists(info));
}

TEST_F(Lookup, AKickVodYtDlpCannotReadComesFromKicksApi) {
  sites.kick_answers(200, write_json(kick_playback_answer("https://STREAM.kick.com./hls/master.m3u8?t=1")));
  for (const Json& first :
       {failing, Json::array({{{"out", R"({"id":"x","webpage_url":"https://kick.com/x","is_live":true})"}}})}) {
    fs::remove(fake.dir() / "argv.jsonl");
    fake.runs(Json::array({first, Json::array({{{"out", stream_answer}}})}));
    VodInfo v = lookup(kick_link);
    EXPECT_EQ(v.platform, "kick");
    EXPECT_EQ(v.title, "Big stream");
    EXPECT_EQ(v.url, "https://kick.com/SomeOne/videos/" + kick_vod_id);
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The stream address as the link check gave it back, without the site-only arguments.
    EXPECT_EQ(calls[1], (Args{"--ignore-config", "--no-plugin-dirs", "-J", "--no-playlist", "--no-warnings", "--",
                              "https://stream.kick.com/hls/master.m3u8?t=1"}));
    EXPECT_EQ(read_file(info), stream_answer + "\n");
  }
}

TEST_F(Lookup, WhenKickFailsToo) {
  fake.run(failing);
  sites.kick_answers(404, "{}");
  EXPECT_EQ(failure(kick_link),
            std::string(sites_texts::kick_vod_missing) + " Couldn't get this video: Unable to extract the stream.");
  EXPECT_FALSE(fs::exists(info));

  // A link that is no Kick VOD link gets yt-dlp's message alone.
  EXPECT_EQ(failure("https://kick.com/SomeOne"), "Couldn't get this video: Unable to extract the stream");
  EXPECT_EQ(sites.https.requests().size(), 1u);
}

TEST_F(Lookup, KicksStreamMustBePublicAndOnKick) {
  fake.run(failing);
  sites.kick_answers(200, write_json(kick_playback_answer("https://evil.example/master.m3u8")));
  EXPECT_EQ(failure(kick_link), sites_texts::kick_stream_elsewhere);
  sites.kick_answers(200, write_json(kick_playback_answer("https://127.0.0.1/master.m3u8")));
  EXPECT_EQ(failure(kick_link), net_texts::not_public);
  EXPECT_EQ(fake.calls().size(), 2u);  // no second yt-dlp run
  // A name on Kick that does not resolve (offline) has nothing to judge: yt-dlp fails on its own.
  sites.kick_answers(200, write_json(kick_playback_answer("https://unknown.kick.com/master.m3u8")));
  EXPECT_EQ(failure(kick_link), "Couldn't get this video: Unable to extract the stream");
  ASSERT_EQ(fake.calls().size(), 4u);
  EXPECT_EQ(fake.calls().back().back(), "https://unknown.kick.com/master.m3u8");
  EXPECT_FALSE(fs::exists(info));
}

TEST(IsKickDomainUrl, OnlyKicksOwnDomain) {
  struct Case {
    const char* link;
    bool kick;
  } cases[] = {
      {"https://kick.com/x", true},
      {"https://stream.kick.com", true},
      {"https://a.b.kick.com:443/x", true},
      {"https://user@stream.kick.com/x", true},
      {"https://stream.kick.com@evil.example/x", false},
      {"https://evilkick.com/x", false},
      {"https://kick.com.evil.example/x", false},
      {"https://.kick.com/x", true},  // longer, and a dot before the domain
      {"https://KICK.com/x", false},
      {"http://kick.com/x", false},
      {"https://evil.example/?kick.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_kick_domain_url(c.link), c.kick) << c.link;
}
