#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/sites/tests/site_checks.h"
#include "core/sites/tests/site_fakes.h"
#include "core/sites/youtube.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Oembed : ::testing::Test {
  SiteFakes sites;
  CancelFlag cancel = new_cancel_flag();

  void answers(std::string body) {
    sites.https.route("GET", "/oembed", [body](const FakeRequest&) { return FakeResponse::text(body); });
  }
  std::string failure(const std::string& id) {
    return thrown_by([&] { youtube_oembed(id, cancel, sites.http); }).message();
  }
};

std::string oembed_answer(const std::string& id, const std::string& author) {
  return R"({"title":"T","author_name":"Al","author_url":")" + author +
         R"(","html":"<iframe src=\"https://www.youtube.com/embed/)" + id + R"(?feature=oembed\"></iframe>"})";
}

}  // namespace

TEST_F(Oembed, NamesTheChannelByItsHandle) {
  answers(oembed_answer("dQw4w9WgXcQ", "https://www.youtube.com/@Some.One_x"));
  YoutubeChannel c = youtube_oembed("dQw4w9WgXcQ", cancel, sites.http);
  EXPECT_EQ(c.handle, "@Some.One_x");
  EXPECT_EQ(c.url, "https://www.youtube.com/@Some.One_x");
  auto requests = sites.https.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/oembed");
  EXPECT_EQ(requests[0].query, "format=json&url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3DdQw4w9WgXcQ");
}

TEST_F(Oembed, RefusesWhatIsNotThisVideosChannelHandle) {
  const std::string id = "dQw4w9WgXcQ";
  struct Case {
    std::string body, message;
  } cases[] = {
      {oembed_answer("aaaaaaaaaaa", "https://www.youtube.com/@al"), "oEmbed answered for another video"},
      {R"({"author_url":"https://www.youtube.com/@al"})", "oEmbed answered for another video"},
      {oembed_answer(id, "https://www.youtube.com/channel/UC123"), "oEmbed named the channel by no handle"},
      {oembed_answer(id, "https://www.youtube.com/@"), "oEmbed named the channel by no handle"},
      {oembed_answer(id, "https://www.youtube.com/@al/videos"), "oEmbed named the channel by no handle"},
      {oembed_answer(id, "https://evil.example/@al"), "oEmbed named the channel by no handle"},
      {R"({"html":"youtube.com/embed/)" + id + R"(?","author_url":5})", "oEmbed named no channel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answers(c.body);
    EXPECT_EQ(failure(id), c.message);
  }
  answers("<html>");
  EXPECT_TRUE(failure(id).starts_with("unreadable oEmbed answer: ")) << failure(id);
  answers(std::string(65537, ' '));
  EXPECT_EQ(failure(id), "https://www.youtube.com/oembed is larger than expected");

  const size_t asked = sites.https.requests().size();
  for (const char* bad : {"dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgX+Q"})
    EXPECT_EQ(failure(bad), "not a YouTube video id");
  EXPECT_EQ(sites.https.requests().size(), asked);
}

TEST(VodInfoJson, ReusesAFreshFileAndLooksUpAStaleOne) {
  TempDir dir;
  FakeYtDlp fake(dir / "bin");
  const std::string answer = R"({"id":"v1","webpage_url":"https://www.youtube.com/watch?v=v1"})";
  fake.run(Json::array({{{"out", answer}}}));
  YtDlpTool tool{fake.program(), std::nullopt};
  CancelFlag cancel = new_cancel_flag();
  ManualClock clock;
  Vod vod;
  vod.id = 7;
  vod.url = "https://www.youtube.com/watch?v=v1";
  const fs::path storage = dir / "storage";
  const fs::path file = info_json_path(storage, 7);
  auto info_json = [&] { return vod_info_json(tool, vod, storage, cancel, shared_http_client(), clock); };

  // Missing: looked up, the work folder made on the way.
  EXPECT_EQ(info_json(), file);
  EXPECT_EQ(read_file(file), answer + "\n");
  EXPECT_EQ(fake.calls().size(), 1u);

  const auto modified = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
  auto age = [&](std::chrono::seconds seconds) {
    write_file_atomic(file, "kept");
    fs::last_write_time(file, std::chrono::file_clock::from_sys(modified));
    clock.set_wall(modified + seconds);
  };
  age(1799s);
  EXPECT_EQ(info_json(), file);
  EXPECT_EQ(read_file(file), "kept");
  age(-60s);  // modified in the future
  EXPECT_EQ(info_json(), file);
  EXPECT_EQ(read_file(file), "kept");
  EXPECT_EQ(fake.calls().size(), 1u);
  age(1800s);
  EXPECT_EQ(info_json(), file);
  EXPECT_EQ(read_file(file), answer + "\n");
  EXPECT_EQ(fake.calls().size(), 2u);

  // A failed refresh leaves the older file.
  fake.run(Json::array({{{"err", "ERROR: [youtube] v1: Private video"}}, {{"exit", 1}}}));
  age(1800s);
  EXPECT_THROW(info_json(), Error);
  EXPECT_EQ(read_file(file), "kept");
}
