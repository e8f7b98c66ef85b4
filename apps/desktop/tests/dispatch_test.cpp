/*
 * Checks the command table and its dispatcher, then the helpers that read a command's arguments.
 * The dispatch tests wrap a request around a shared Answer and hand it to dispatch_command; the
 * responder fills in the status, the body and the answering thread. Tests of inline commands read
 * the Answer as soon as dispatch returns, while the walk over the whole table waits, because
 * spawned commands answer from another thread. The argument tests need no application and read
 * straight from a request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "apps/desktop/args.h"
#include "apps/desktop/context/permissions.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/setup.h"

using namespace larkspool_lib;
namespace shell = larkspool::shell;

namespace {

shell::AppHandle test_app() {
  shell::Context c;
  c.identifier = "app.test";
  return shell::Builder().build(std::move(c));
}

struct Answer {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int status = 0;
  std::string body;
  std::thread::id thread;
};

shell::InvokeRequest request(std::string name, std::shared_ptr<Answer> a,
                             larkspool::Json args = larkspool::Json::object()) {
  shell::InvokeRequest r;
  r.command = name;
  r.args = std::move(args);
  // The lambda holds its own reference to the Answer, so a late reply from another thread still
  // has somewhere to write. The name is copied into r.command, not moved, because it is needed
  // again here.
  r.responder = std::make_shared<shell::Responder>(name, [a](int s, std::string, std::string b) {
    std::lock_guard lock(a->m);
    // Set before the other fields, yet no waiter sees a half-written answer, since the lock covers
    // all four.
    a->done = true;
    a->status = s;
    a->body = std::move(b);
    a->thread = std::this_thread::get_id();
    a->cv.notify_all();
  });
  return r;
}

// False after ten seconds, so a lost answer fails the test instead of hanging it. The predicate
// covers an answer that came before the wait began.
bool wait(Answer& a) {
  std::unique_lock lock(a.m);
  return a.cv.wait_for(lock, std::chrono::seconds(10), [&] { return a.done; });
}

const std::set<std::string> kInline = {
    "library_problem", "set_library_aside", "show_library", "quit_app", "copied_text",
    "set_view", "set_screen", "set_screen_overlay", "player_available", "player_close",
    "embed_takeover", "player_still", "screen_under", "player_play", "player_pause",
    "player_seek", "player_step", "player_set_speed", "player_set_volume", "avatar_base",
    "kept_choices", "drag_before_made"};

}  // namespace

TEST(Dispatch, TableHoldsThe162CommandsOfThePermissionList) {
  std::set<std::string> table, listed;
  size_t inline_count = 0;
  for (auto& c : command_table()) {
    table.insert(std::string(c.name));
    if (c.mode == Mode::Inline) {
      ++inline_count;
      EXPECT_TRUE(kInline.count(std::string(c.name))) << c.name;
    }
    // Compares addresses: the lookup must return this very row, so two rows with one name could
    // not both pass.
    EXPECT_EQ(find_command(c.name), &c) << c.name;
  }
  for (auto n : larkspool::app_commands()) listed.insert(std::string(n));
  EXPECT_EQ(table.size(), 162u);
  EXPECT_EQ(table, listed);
  // Each inline row was found in kInline above, so a count of 22 distinct names means none of that
  // list has turned into a spawned command.
  EXPECT_EQ(inline_count, 22u);
}

TEST(Dispatch, NamesMatchExactly) {
  EXPECT_NE(find_command("undo"), nullptr);
  EXPECT_NE(find_command("redo"), nullptr);
  EXPECT_NE(find_command("check_library_annotations"), nullptr);
  for (const char* name : {"Undo", "add-vod", "addVod", "undo ", " undo", "und", "", "UNDO",
                           "add_vod\n", "check_library_annotationss", "library-problem",
                           "libraryProblem"})
    EXPECT_EQ(find_command(name), nullptr) << "'" << name << "'";
  // The explicit length keeps the NUL inside the name; a comparison that stopped there would
  // wrongly find "undo".
  EXPECT_EQ(find_command(std::string_view("undo\0", 5)), nullptr);
}

TEST(Dispatch, UnknownNameIsNotHandledAndStaysUnanswered) {
  auto app = test_app();
  auto a = std::make_shared<Answer>();
  auto r = request("addVod", a);
  EXPECT_FALSE(dispatch_command(app, r));
  // The dispatcher leaves answering an unknown name to its caller.
  EXPECT_FALSE(a->done);
}

TEST(Dispatch, InlineOnTheCallingThreadSpawnedOnTheRuntime) {
  auto app = test_app();
  auto me = std::this_thread::get_id();
  for (auto& c : command_table()) {
    auto a = std::make_shared<Answer>();
    {
      // The request is gone before the wait below, so a spawned command must hold on to what it
      // needs beyond the call.
      auto r = request(std::string(c.name), a);
      ASSERT_TRUE(dispatch_command(app, r)) << c.name;
      if (c.mode == Mode::Inline) {
        std::lock_guard lock(a->m);
        EXPECT_TRUE(a->done) << c.name << " answered before dispatch returned";
        EXPECT_EQ(a->thread, me) << c.name;
      }
    }
    ASSERT_TRUE(wait(*a)) << c.name;
    if (c.mode == Mode::Spawned) EXPECT_NE(a->thread, me) << c.name;
    // A row without a handler still counts as handled, and answers with a rejection of its own.
    if (!c.handler) {
      EXPECT_EQ(a->status, 400);
      EXPECT_EQ(a->body, std::string(c.name) + " isn't available in this build yet.");
    }
  }
}

TEST(Dispatch, MissingStateIsRejectedNamingTheCommand) {
  auto app = test_app();
  // No LibraryProblem is managed here, so each of these stops at the state lookup.
  for (const char* name : {"library_problem", "set_library_aside", "show_library"}) {
    auto a = std::make_shared<Answer>();
    auto r = request(name, a);
    dispatch_command(app, r);
    EXPECT_EQ(a->status, 400);
    EXPECT_EQ(a->body, shell::state_missing_text(name, "problem"));
  }
}

TEST(Dispatch, AFailureOfTheCommandBecomesItsRejection) {
  auto app = test_app();
  auto p = std::make_shared<LibraryProblem>();
  p->library_file = "/nonexistent-larkspool/data/library.sqlite";
  // With the state in place the command gets as far as the folder; the error names the library
  // file's parent, not the file.
  app.manage(p);
  auto a = std::make_shared<Answer>();
  auto r = request("show_library", a);
  dispatch_command(app, r);
  EXPECT_EQ(a->status, 400);
  EXPECT_EQ(a->body,
            "find /nonexistent-larkspool/data: No such file or directory (os error 2)");
}

TEST(Dispatch, QuitAppAnswersNull) {
  auto app = test_app();
  auto a = std::make_shared<Answer>();
  auto r = request("quit_app", a);
  dispatch_command(app, r);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body, "null");
}

TEST(Dispatch, AvatarBaseFollowsTheEnvironment) {
  auto app = test_app();
  struct Case { const char* value; const char* answer; };
  // Outer spaces go first, then trailing slashes, and what is left is answered as a JSON string.
  // "///" leaves nothing and so gives null, as do bytes that aren't UTF-8.
  for (auto c : std::initializer_list<Case>{{nullptr, "null"},
                                            {"   ", "null"},
                                            {"", "null"},
                                            {"///", "null"},
                                            {" https://cdn.example/avatars// ", "\"https://cdn.example/avatars\""},
                                            {"\xff\xfe", "null"}}) {
    if (c.value) setenv("LARKSPOOL_AVATAR_URL", c.value, 1);
    else unsetenv("LARKSPOOL_AVATAR_URL");
    auto a = std::make_shared<Answer>();
    auto r = request("avatar_base", a);
    dispatch_command(app, r);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, c.answer) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole process, so the last case must not reach later tests.
  unsetenv("LARKSPOOL_AVATAR_URL");
}

TEST(Args, CamelCaseKeys) {
  EXPECT_EQ(camel_case("vod_id"), "vodId");
  EXPECT_EQ(camel_case("delete_video"), "deleteVideo");
  EXPECT_EQ(camel_case("edit_id"), "editId");
  EXPECT_EQ(camel_case("url"), "url");
  EXPECT_EQ(camel_case("from_start_time"), "fromStartTime");
}

TEST(Args, MissingNullOrWrongShapeFailWithTheShellsText) {
  auto a = std::make_shared<Answer>();
  auto r = request("delete_vod", a,
                   larkspool::Json{{"vodId", 12}, {"deleteVideo", "yes"}, {"note", nullptr},
                                   {"big", 18446744073709551615ull}});
  // Commands ask by snake_case name and the lookup uses the camelCase key: "vod_id" finds "vodId".
  EXPECT_EQ(read_arg<int64_t>(r, "vod_id"), 12);
  EXPECT_EQ(read_optional_arg<std::string>(r, "note"), std::nullopt);
  auto fails = [&](auto f, const std::string& text) {
    try {
      f();
      ADD_FAILURE() << "no failure for " << text;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.message(), text);
    }
  };
  fails([&] { read_arg<bool>(r, "delete_video"); },
        "invalid args `deleteVideo` for command `delete_vod`: expected a boolean, found string \"yes\"");
  // The same null that an optional argument reads as absent counts as missing for a required one.
  fails([&] { read_arg<std::string>(r, "note"); },
        "invalid args `note` for command `delete_vod`: a required value is missing");
  fails([&] { read_arg<int64_t>(r, "ticket"); },
        "invalid args `ticket` for command `delete_vod`: a required value is missing");
  // 18446744073709551615 fits an unsigned 64-bit number but is past the int64_t maximum, so it is
  // refused rather than wrapped to -1.
  fails([&] { read_arg<int64_t>(r, "big"); },
        "invalid args `big` for command `delete_vod`: the number is too large");
}
