// fetch_annotations against a loopback annotations service, and import_annotations_file
// with the files on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/annotations/service.h"
#include "core/files.h"
#include "tests/support/https_fake.h"
#include "tests/support/scoped_env.h"

namespace larkspool::desktop::testing {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;
using larkspool::testing::FakeRequest;
using larkspool::testing::FakeResponse;

// The smallest content the tests need: one segment, one chapter and one cast member. The id and
// title are pasted in unescaped, so neither may hold a quote or a backslash.
std::string file_text(const std::string& id, const std::string& title = "Night") {
  return "{\"format\":\"larkspool-annotations\",\"version\":1,\"source\":{\"platform\":\"twitch\",\"id\":\"" + id +
         "\",\"channel\":\"chan\",\"title\":\"" + title +
         "\",\"duration\":600},\"transcript\":{\"segments\":[{\"start\":1,\"end\":2,\"text\":\"hello\"}]},"
         "\"chapters\":[{\"start\":0,\"title\":\"Start\"}],\"highlights\":[],\"cast\":[{\"name\":\"Ann\",\"role\":"
         "\"host\"}],\"activity\":[],\"contexts\":[\"c1\"]}";
}

// The base class has already built the state when these members are made, so the constructor swaps
// its HTTP client for one with the fake service's settings. That has to happen before the first
// `call`.
struct Fetch : AppStateTest {
  larkspool::testing::HttpsFake service{{"annotations.fake"}};
  larkspool::testing::ScopedEnv base{"LARKSPOOL_ANNOTATIONS_URL", std::string("https://annotations.fake/")};
  int64_t vod = 0;
  Fetch() {
    state->events = events.sink();
    state->http = std::make_shared<larkspool::HttpClient>(service.client_config());
    // This id, the route in `answer` and the id inside the file have to agree; a file with another
    // id is refused.
    vod = add_listed_vod({.platform_id = "v123"});
  }
  // A later call replaces the earlier answer, which the loop over the refusals relies on.
  void answer(FakeResponse r) {
    service.route("GET", "/annotations/twitch/v123.json", [r](const FakeRequest&) { return r; });
  }
};

TEST_F(Fetch, AFetchImportsTellsThePageTwiceAndRecordsTheVersion) {
  FakeResponse r = FakeResponse::text(file_text("v123"));
  r.headers = {{"ETag", "\"abc\""}};
  answer(r);
  Answered a = call("fetch_annotations", {{"vodId", vod}});
  ASSERT_EQ(a.status, 200) << a.body;
  // The VOD was in the library before the fetch, so it is filled in, not created.
  EXPECT_FALSE(a.json()["created"].get<bool>());
  EXPECT_EQ(a.json()["vod"]["id"], vod);
  std::vector<std::string> names;
  for (const auto& e : events.all()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"vod", "annotations-imported", "vod"}));
  EXPECT_EQ(events.named("annotations-imported").at(0), Json(vod));
  // The ETag is kept as sent, quotes included, both as the version on offer and as the version
  // imported.
  EXPECT_EQ(rows("SELECT annotations, annotations_version, annotations_imported FROM vods"),
            "available|\"abc\"|\"abc\"\n");
  EXPECT_EQ(rows("SELECT text FROM segments"), "hello\n");
  // The file has no `aliases` and no `povs`; they come back as empty lists, not left out.
  EXPECT_EQ(call("vod_annotations", {{"vodId", vod}}).body,
            "{\"cast\":[{\"name\":\"Ann\",\"aliases\":[],\"role\":\"host\"}],\"activity\":[],\"povs\":[],\"contexts\":["
            "\"c1\"]}");
}

TEST_F(Fetch, RefusalsOfTheServiceAndOfTheFile) {
  struct Case {
    FakeResponse response;
    std::string error;  // the start of the rejection
  } cases[] = {
      {FakeResponse::text("", 404), "The annotations for this VOD aren't there any more."},
      {FakeResponse::text("", 410), "The annotations for this VOD aren't there any more."},
      {FakeResponse::text("", 500), "Couldn't get the annotations for this VOD: "},
      {FakeResponse::text("not json"), "This isn't a Larkspool annotations file: it isn't JSON."},
      {FakeResponse::text(file_text("V123")), "The annotations found are of another VOD."},
  };
  for (const Case& c : cases) {
    answer(c.response);
    Answered a = call("fetch_annotations", {{"vodId", vod}});
    EXPECT_NE(a.status, 200);
    // Only the start is compared, as some messages go on with details of the failure.
    EXPECT_EQ(a.body.substr(0, c.error.size()), c.error) << a.body;
  }
  // Checked after all five refusals: none may leave a segment or an event behind.
  EXPECT_EQ(one("SELECT count(*) FROM segments"), 0);
  EXPECT_TRUE(events.named("annotations-imported").empty());
}

TEST_F(Fetch, ABodyAtTheCapIsReadAndOneByteMoreIsRefused) {
  std::string body = file_text("v123");
  // JSON allows spaces after its end, so the padded body stays valid and its size alone decides.
  body.resize(larkspool::kAnnotationsFileLimit, ' ');
  answer(FakeResponse::text(body));
  EXPECT_EQ(call("fetch_annotations", {{"vodId", vod}}).status, 200);
  body += ' ';
  answer(FakeResponse::text(body));
  Answered a = call("fetch_annotations", {{"vodId", vod}});
  // `rfind` with position 0 tests for a prefix. Over the cap, the service's answer is reported as
  // a failed fetch, not with the "too big" message that a file on disk gets.
  EXPECT_EQ(a.body.rfind("Couldn't get the annotations for this VOD: ", 0), 0u) << a.body;
}

struct FromDisk : AppStateTest {
  FromDisk() { state->events = events.sink(); }
  fs::path put(const std::string& name, const std::string& text) {
    fs::path p = dir.path() / name;
    larkspool::write_file_atomic(p, text);
    return p;
  }
  Answered import(const fs::path& p) { return call("import_annotations_file", {{"path", p.string()}}); }
};

TEST_F(FromDisk, TheChatFileBesideItIsImportedToo) {
  fs::path file = put("stream.json", file_text("v55"));
  // The chat file's name is that of the annotations file with ".chat" before ".json". It shows
  // both shapes a message may have: an object, and a bare array with the values in fixed places.
  put("stream.chat.json",
      "[{\"time\":1,\"author\":\"a\",\"parts\":[{\"type\":\"text\",\"text\":\"hi\"}]},"
      "[2,\"b\",null,[{\"type\":\"emote\",\"name\":\"K\",\"url\":\"https://e/k.png\"}],\"tip\",5]]");
  Answered a = import(file);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.json()["created"].get<bool>());
  EXPECT_EQ(a.json()["vod"]["chat"], "done");
  // A message that names no kind becomes "message" with a null amount, and an emote adds its name
  // to the text, here "K".
  EXPECT_EQ(rows("SELECT time, author, text, kind, amount FROM chat ORDER BY time"),
            "1.0|a|hi|message|~\n2.0|b|K|tip|5.0\n");
  // Nothing came from the service, so both columns stay null, unlike after a fetch.
  EXPECT_EQ(rows("SELECT annotations, annotations_version FROM vods"), "~|~\n");

  // The same file again finds the VOD it made before, and the chat stays at two messages instead
  // of doubling.
  Answered again = import(file);
  EXPECT_FALSE(again.json()["created"].get<bool>());
  EXPECT_EQ(one("SELECT count(*) FROM chat"), 2);
}

TEST_F(FromDisk, RefusedFilesImportNothing) {
  std::string big = file_text("v56");
  // One byte over the limit, padded with spaces so that nothing but the size is wrong.
  big.resize(larkspool::kAnnotationsFileLimit + 1, ' ');
  fs::path bad_chat = put("c.json", file_text("v57"));
  // The time is text where a number belongs. The annotations file beside it is fine, yet the whole
  // import is refused.
  put("c.chat.json", "[{\"time\":\"1\",\"author\":\"a\",\"parts\":[]}]");
  // "missing.chat.json" is never written: its name alone brings the refusal, with no complaint
  // about a missing file.
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir.path() / "missing.chat.json",
       "That's the chat that goes with an annotations file: pick the annotations file beside it."},
      {put("big.json", big), "This annotations file is too big: it is larger than 67,108,864 bytes."},
      {put("text.json", "not json"), "This isn't a Larkspool annotations file: it isn't JSON."},
      {bad_chat, larkspool::display_path(dir.path() / "c.chat.json") + " isn't a chat Larkspool can read: "},
  };
  for (const Case& c : cases) {
    Answered a = import(c.path);
    EXPECT_NE(a.status, 200);
    EXPECT_EQ(a.body.substr(0, c.error.size()), c.error) << a.body;
  }
  // Covers the bad chat too: its VOD must not be left behind without the chat.
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 0);
}

TEST_F(FromDisk, WithoutAChatFileTheChatIsLeftToTheDownload) {
  fs::create_directory(dir.path() / "d.chat.json");  // a folder is no chat file
  Answered a = import(put("d.json", file_text("v58")));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json()["vod"]["chat"], "pending");
  put("e.chat.json", "not a chat");  // never looked for beside "e.JSON"
  Answered upper = import(put("e.JSON", file_text("v59")));
  // A chat file that can't be read refuses the import, as the test above shows, so status 200
  // proves that this one was not opened.
  EXPECT_EQ(upper.status, 200) << upper.body;
}

}  // namespace
}  // namespace larkspool::desktop::testing
