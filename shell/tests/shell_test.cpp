/*
 * Checks how the shell takes a page's command and answers it: the gate on the caller's origin, the
 * single answer of a Responder, the state and folders behind an AppHandle, and the reading of
 * arguments. Answers land in a Recorded shared by the test and the responder's callback, so they
 * can still be read once the responder is gone. Refusal texts are compared whole, so a change of
 * wording fails here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/thread.h"
#include "shell/app.h"
#include "shell/args.h"
#include "shell/bridge.h"
#include "shell/tests/recorded.h"

using namespace larkspool::shell;
using larkspool::Json;
using larkspool::shell::testing::Recorded;
using larkspool::shell::testing::recorded_request;
using larkspool::shell::testing::recording_responder;

TEST(Bridge, OnlyAPostFromThePagesOwnOriginPasses) {
  constexpr std::string_view page = "http://localhost:5173/library?x=1";
  constexpr std::string_view call = "ipc://localhost/add_vod";
  using O = std::optional<std::string_view>;
  struct Case {
    std::string_view method;
    // A nullopt is a header that was not sent, an empty string one sent without a value; a POST is
    // refused with either.
    O origin;
    std::string_view uri;
    // A nullopt is a view that belongs to no window. An about:blank page has no origin to match,
    // so neither an empty header nor "null" may pass for it.
    O page_url;
    BridgeGate gate;
    const char* what;
  };
  const Case cases[] = {
      {"POST", "http://localhost:5173", call, page, BridgeGate::Pass, "the page itself"},
      {"OPTIONS", std::nullopt, call, std::nullopt, BridgeGate::Preflight, "a preflight"},
      {"GET", "http://localhost:5173", call, page, BridgeGate::Refused, "another method"},
      {"post", "http://localhost:5173", call, page, BridgeGate::Refused, "a method in lower case"},
      {"POST", std::nullopt, call, page, BridgeGate::Refused, "no Origin header"},
      {"POST", "", call, page, BridgeGate::Refused, "an empty Origin"},
      {"POST", "null", call, page, BridgeGate::Refused, "a sandboxed frame's opaque origin"},
      {"POST", "http://127.0.0.1:5173", call, page, BridgeGate::Refused, "127.0.0.1 for localhost"},
      {"POST", "http://localhost:5174", call, page, BridgeGate::Refused, "another port"},
      {"POST", "http://localhost", call, page, BridgeGate::Refused, "no port"},
      {"POST", "https://localhost:5173", call, page, BridgeGate::Refused, "another scheme"},
      {"POST", "http://localhost:5173/", call, page, BridgeGate::Refused, "not the origin byte for byte"},
      {"POST", "https://player.twitch.tv", call, page, BridgeGate::Refused, "a site's player frame"},
      {"POST", "http://localhost:5173", call, std::nullopt, BridgeGate::Refused, "a view of no window"},
      {"POST", "", call, "about:blank", BridgeGate::Refused, "a page with no origin"},
      {"POST", "null", call, "about:blank", BridgeGate::Refused, "an opaque page"},
      {"POST", "http://localhost:5173", "ipc://other/add_vod", page, BridgeGate::Refused, "another host"},
      {"POST", "http://localhost:5173", "ipc://localhost.evil/x", page, BridgeGate::Refused, "a longer host"},
      {"POST", "http://localhost:5173", "http://localhost:5173/add_vod", page, BridgeGate::Refused,
       "not the ipc scheme"},
      // The gate compares origins only; the permission lists then refuse 127.0.0.1.
      {"POST", "http://127.0.0.1:5173", call, "http://127.0.0.1:5173/", BridgeGate::Pass, "a page of 127.0.0.1"},
      {"POST", "http://localhost:5173", call, "HTTP://LocalHost:5173/x", BridgeGate::Pass, "an address in capitals"},
      {"POST", "http://localhost", call, "http://localhost:80/", BridgeGate::Pass, "the default port"},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge_gate({c.method, c.origin, c.uri, c.page_url}), c.gate) << c.what;
}

TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
  auto r = std::make_shared<Recorded>();
  {
    // The responder is destroyed at the end of this block, so the single count covers both the
    // late calls and a destructor that must stay silent after an answer.
    auto resp = recording_responder("undo", r);
    resp->resolve(Json{{"a", 1}});
    resp->reject("late");
    resp->resolve_bytes("late");
  }
  EXPECT_EQ(r->count(), 1);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->type, "application/json");
  EXPECT_EQ(r->body, "{\"a\":1}");

  r = std::make_shared<Recorded>();
  // Drops the only reference before any answer. The destructor then rejects with a text naming the
  // command, so the caller is not left waiting.
  recording_responder("undo", r).reset();
  EXPECT_EQ(r->count(), 1);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "Command undo ended without an answer.");

  r = std::make_shared<Recorded>();
  // The length is passed because the first byte is zero: built from the bare literal, the string
  // would be empty and the comparison would prove nothing about binary bodies.
  recording_responder("frame", r)->resolve_bytes(std::string("\0\1", 2));
  EXPECT_EQ(r->type, "application/octet-stream");
  EXPECT_EQ(r->body, std::string("\0\1", 2));
}

TEST(Responder, OneAnswerUnderRacingThreads) {
  auto r = std::make_shared<Recorded>();
  auto resp = recording_responder("x", r);
  std::vector<std::thread> ts;
  // Each thread's lambda holds its own reference, so the responder stays alive however the eight
  // calls interleave.
  for (int i = 0; i < 8; ++i) ts.push_back(larkspool::start_thread("racer", [resp] { resp->reject("x"); }));
  for (auto& t : ts) t.join();
  // Gives up the test's own reference before counting, so that an extra answer from the destructor
  // would be counted too.
  resp.reset();
  EXPECT_EQ(r->count(), 1);
}

// Alpha and Beta have the same shape, so only the C++ type can tell their states apart: managing
// an Alpha must leave state<Beta>() null.
struct Alpha {
  int v = 0;
};
struct Beta {
  int v = 0;
};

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

  // The variables change after the app was built, so these checks also need the folders to be
  // worked out at the time of the call.
  setenv("HOME", "/home/someone", 1);
  // The XDG base directory rules take absolute paths only, so a relative value is passed over and
  // the folder falls back to .local/share under HOME.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(app.app_data_dir(), "/home/someone/.local/share/app.test");
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(app.app_data_dir(), "/srv/data/app.test");
  EXPECT_EQ(app.app_local_data_dir(), "/srv/data/app.test");
  unsetenv("XDG_DATA_HOME");
}

// The context carries no permission lists to resolve a capability against, so even an empty
// capability must throw and not be quietly accepted.
TEST(AppHandle, CapabilityWithoutPermissionListsFails) {
  Context c;
  c.identifier = "app.test";
  AppHandle app = Builder().build(std::move(c));
  EXPECT_THROW(app.add_capability(Json::object()), larkspool::Error);
}

TEST(Texts, ShellRefusals) {
  EXPECT_EQ(missing_key_text("add_vod", "ticket"),
            "invalid args `ticket` for command `add_vod`: command add_vod missing required key ticket");
  EXPECT_EQ(state_missing_text("library_problem", "problem"),
            "state not managed for field `problem` on command `library_problem`");
}

TEST(Args, CamelCaseKeys) {
  EXPECT_EQ(camel_case("vod_id"), "vodId");
  EXPECT_EQ(camel_case("delete_video"), "deleteVideo");
  EXPECT_EQ(camel_case("edit_id"), "editId");
  EXPECT_EQ(camel_case("url"), "url");
  EXPECT_EQ(camel_case("from_start_time"), "fromStartTime");
}

// Code asks for keys in snake case and the request holds them in camel case: "delete_video" reads
// "deleteVideo", and the refusal names the camel case key.
TEST(Args, MissingNullOrWrongShapeFailWithTheReadersTexts) {
  auto req = recorded_request(
      "delete_vod", std::make_shared<Recorded>(),
      Json{{"vodId", 12}, {"deleteVideo", "yes"}, {"note", nullptr}, {"big", 18446744073709551615ull}});
  EXPECT_EQ(read_arg<int64_t>(req, "vod_id"), 12);
  // A null counts as absent for an optional argument, while the same key read as a required string
  // fails below as a wrong type.
  EXPECT_EQ(read_optional_arg<std::string>(req, "note"), std::nullopt);
  // Expects f to throw ArgumentError with exactly this text. An exception of another type passes
  // through and fails the whole test.
  auto fails = [&](auto f, const std::string& text) {
    try {
      f();
      ADD_FAILURE() << "no failure for " << text;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.message(), text);
    }
  };
  fails([&] { read_arg<bool>(req, "delete_video"); },
        "invalid args `deleteVideo` for command `delete_vod`: invalid type: string \"yes\", expected a boolean");
  fails([&] { read_arg<std::string>(req, "note"); },
        "invalid args `note` for command `delete_vod`: invalid type: null, expected a string");
  fails([&] { read_arg<int64_t>(req, "ticket"); },
        "invalid args `ticket` for command `delete_vod`: command delete_vod missing required key ticket");
  // The value is 2^64 - 1: a proper integer, but above the int64_t maximum of 2^63 - 1. It is
  // therefore refused as an invalid value, not as an invalid type.
  fails([&] { read_arg<int64_t>(req, "big"); },
        "invalid args `big` for command `delete_vod`: invalid value: integer `18446744073709551615`, expected i64");
}
