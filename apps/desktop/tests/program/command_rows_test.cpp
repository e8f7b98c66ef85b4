// The built commands' rows through the dispatch: names, argument keys and where they run.
#include <gtest/gtest.h>

#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "apps/desktop/tests/fixtures.h"
#include "shell/tests/recorded.h"

using namespace larkspool::desktop;
using larkspool::Json;
namespace shell = larkspool::shell;

namespace {
// An empty fixture of its own gives these tests their suite name while they use the shared library
// and state.
struct CommandRows : larkspool::desktop::testing::AppStateTest {};
}  // namespace

TEST_F(CommandRows, ArgumentsAreReadUnderTheirKeys) {
  shell::AppHandle app = larkspool::desktop::testing::test_app();
  // Commands that work on the application state find it through the app, so it has to be managed
  // before the first dispatch.
  app.manage(state);
  int64_t vod = add_listed_vod();
  add_line(vod, 1, 2, "hello there");
  // The expected media address is put together from these two and the id: base, then `t`, then 7.
  state->media_base = "http://127.0.0.1:1";
  state->media_token = "t";
  struct Case {
    std::string command;
    Json args;
    int status;
    std::string body;  // what the answer holds
  };
  // The cases run in this order on one state and one VOD, so later ones see what earlier ones did.
  // The stretch listed by `transcript_stretches` is the one queued by the first case, and the VOD
  // is paused before it is resumed and cancelled last.
  std::vector<Case> cases = {
      {"transcribe_stretch", {{"vodId", vod}, {"start", 0}, {"end", nullptr}}, 200, R"("status":"queued")"},
      {"transcribe_stretch", {{"vodId", vod}}, 500, "invalid args `start` for command `transcribe_stretch`"},
      {"transcript_stretches", {{"vodId", vod}}, 200, R"("start":0.0,"end":null)"},
      {"transcript", {{"vodId", vod}, {"from", 1}}, 200, R"([{"start":1.0,"end":2.0,"text":"hello there"}])"},
      {"captions", {{"vodId", vod}}, 200, R"("text":"hello there")"},
      {"pause_vod", {{"id", vod}}, 200, "null"},
      {"resume_vod", {{"id", vod}}, 200, "null"},
      {"retranscribe_vod", {{"id", vod}, {"outdated", true}}, 500, "Only finished VODs can be transcribed again."},
      {"search",
       {{"query", "hello"}, {"filter", Json::object()}, {"typed", true}},
       200,
       R"("text":"hello","hit":true)"},
      {"search", {{"query", "hello"}, {"typed", true}}, 500, "invalid args `filter` for command `search`"},
      {"media_url", {{"id", 7}}, 200, R"("http://127.0.0.1:1/t/7")"},
      {"frame", {{"id", vod}, {"time", 1}}, 200, ""},
      {"cancel_vod", {{"id", vod}}, 200, "null"},
  };
  for (const auto& c : cases) {
    auto r = std::make_shared<shell::testing::Recorded>();
    auto req = shell::testing::recorded_request(c.command, r, c.args);
    ASSERT_TRUE(dispatch_command(app, req)) << c.command;
    // Some rows answer from another thread, so the recorder may not be read before the answer has
    // come.
    ASSERT_TRUE(r->wait()) << c.command;
    // Every status but 200 is folded into 500, so a 500 in the table only means that the command
    // was refused.
    EXPECT_EQ(r->status == 200 ? 200 : 500, c.status) << c.command << ": " << r->body;
    // A part of the answer is enough here, which leaves out ids and other fields that the case
    // doesn't fix.
    EXPECT_NE(r->body.find(c.body), std::string::npos) << c.command << ": " << r->body;
  }
}
