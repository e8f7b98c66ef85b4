#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "shell/app.h"

using namespace larkspool::shell;

TEST(UrlOrigin, SchemeAndHostOnly) {
  EXPECT_EQ(url_origin("http://localhost:4000/a/b?c"), "http://localhost:4000");
  EXPECT_EQ(url_origin("HTTP://LocalHost:4000"), "http://localhost:4000");
  EXPECT_EQ(url_origin("https://example.com"), "https://example.com");
  EXPECT_EQ(url_origin("ipc://localhost/x"), "");
  EXPECT_EQ(url_origin("about:blank"), "");
  EXPECT_EQ(url_origin("http://user@evil.example/"), "");
}

TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
  std::vector<std::tuple<int, std::string, std::string>> sent;
  auto sink = [&](int s, std::string t, std::string b) { sent.emplace_back(s, t, b); };
  {
    Responder r("undo", sink);
    r.resolve(larkspool::Json{{"a", 1}});
    r.reject("late");
    r.resolve_bytes("late");
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(200, std::string("application/json"), std::string("{\"a\":1}")));
  sent.clear();
  { Responder r("undo", sink); }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), 400);
  EXPECT_EQ(std::get<2>(sent[0]), "Command undo ended without an answer.");
  sent.clear();
  {
    Responder r("frame", sink);
    r.resolve_bytes(std::string("\0\1", 2));
  }
  EXPECT_EQ(sent[0], std::make_tuple(200, std::string("application/octet-stream"), std::string("\0\1", 2)));
}

TEST(Responder, OneAnswerUnderRacingThreads) {
  std::atomic<int> answers{0};
  auto r = std::make_shared<Responder>("x", [&](int, std::string, std::string) { ++answers; });
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([r] { r->reject("x"); });
  for (auto& t : ts) t.join();
  r.reset();
  EXPECT_EQ(answers.load(), 1);
}

struct Alpha { int v = 0; };
struct Beta { int v = 0; };

TEST(AppHandle, StateByTypeAndDataFolders) {
  Context c;
  c.identifier = "app.test";
  Builder b;
  AppHandle app = b.build(std::move(c));
  EXPECT_EQ(app.state<Alpha>(), nullptr);
  app.manage(std::make_shared<Alpha>(Alpha{7}));
  ASSERT_NE(app.state<Alpha>(), nullptr);
  EXPECT_EQ(app.state<Alpha>()->v, 7);
  EXPECT_EQ(app.state<Beta>(), nullptr);

  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(app.app_data_dir(), "/home/someone/.local/share/app.test");
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(app.app_data_dir(), "/srv/data/app.test");
  EXPECT_EQ(app.app_local_data_dir(), "/srv/data/app.test");
  unsetenv("XDG_DATA_HOME");
}

TEST(AppHandle, CapabilityWithoutPermissionListsFails) {
  Context c;
  c.identifier = "app.test";
  AppHandle app = Builder().build(std::move(c));
  EXPECT_THROW(app.add_capability(larkspool::Json::object()), larkspool::Error);
}

TEST(Texts, ShellRefusals) {
  EXPECT_EQ(invalid_args_text("add_vod", "ticket", "a required value is missing"),
            "invalid args `ticket` for command `add_vod`: a required value is missing");
}
