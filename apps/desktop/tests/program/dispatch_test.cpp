/*
 * Checks the path of a command from its name to its answer: the lookup in the table, the thread it
 * runs on, the reading of state and arguments, and the turning of results and exceptions into a
 * status and a body. The first tests go through `dispatch_command` with rows of the real table and
 * wait on a recorder, since a task answers from another thread. The last ones hand rows made here
 * straight to `answer_command`, which answers before it returns. State is managed on the app
 * before the command that needs it is sent, and a command whose state is absent is rejected by
 * name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "apps/desktop/commands/chat/avatar.h"
#include "apps/desktop/context/permissions.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/managed_records.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/clock.h"
#include "core/files.h"
#include "shell/tests/recorded.h"
#include "tests/support/temp_dir.h"

using namespace larkspool::desktop;
namespace shell = larkspool::shell;
using larkspool::Json;
using larkspool::desktop::testing::test_app;
using larkspool::desktop::testing::utc_day;
using shell::testing::Recorded;
using shell::testing::recorded_request;

namespace {

// Dispatches `name` and waits for its answer.
std::shared_ptr<Recorded> dispatched(shell::AppHandle app, const std::string& name, Json args = Json::object()) {
  // The recorder is shared with the request, so it can still take the answer when that comes from
  // another thread after the dispatch has returned.
  auto r = std::make_shared<Recorded>();
  auto req = recorded_request(name, r, std::move(args));
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(dispatch_command(app, req)) << name;
  EXPECT_TRUE(r->wait()) << name;
  return r;
}

}  // namespace

TEST(Dispatch, EveryRowIsFoundByItsName) {
  size_t inline_count = 0;
  for (const auto& c : command_table()) {
    // Addresses are compared, so the lookup must give back the table's own row. Two rows with one
    // name would fail here too, as the lookup can find only one of them.
    EXPECT_EQ(find_command(c.name), &c) << c.name;
    inline_count += c.mode == Mode::Inline;
  }
  // The totals are fixed on purpose of the check: a row added or removed needs this number, the
  // written list and its count changed together, and an inline row the next number as well.
  EXPECT_EQ(command_table().size(), 162u);
  EXPECT_EQ(inline_count, 22u);
  // The sizes must agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(command_names().size(), command_table().size());
  for (size_t i = 0; i < command_names().size(); ++i) EXPECT_EQ(command_names()[i], command_table()[i].name);
}

// The written list of every command the program answers, built or not; the page's client is
// checked against the same list.
TEST(Dispatch, TheTableHoldsEveryWrittenNameAndNoOther) {
  std::istringstream text(larkspool::read_file(LARKSPOOL_SOURCE_DIR "/apps/desktop/tests/command_names.txt"));
  std::set<std::string, std::less<>> written;
  // Blank lines are skipped, and `insert` reports a name that is already held, so a name written
  // twice fails by itself and not just through the count.
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) EXPECT_TRUE(written.insert(line).second) << "written twice: " << line;
  EXPECT_EQ(written.size(), 162u);
  std::set<std::string, std::less<>> table(command_names().begin(), command_names().end());
  // Compared in both directions, so that a failure names the command and the side that lacks it.
  for (const auto& name : written) EXPECT_TRUE(table.contains(name)) << "not in the table: " << name;
  for (const auto& name : table) EXPECT_TRUE(written.contains(name)) << "not in the written list: " << name;
}

TEST(Dispatch, ThePermissionListIsMadeFromTheTable) {
  larkspool::CommandAcl acl = larkspool::default_command_acl(command_names());
  // `check` gives back something true when it refuses, so false means that the command is allowed.
  for (const auto& c : command_table())
    EXPECT_FALSE(acl.check("main", "larkspool://localhost/index.html", c.name)) << c.name;
  EXPECT_TRUE(acl.check("main", "larkspool://localhost/index.html", "not_a_command"));

  larkspool::Manifest m = larkspool::app_manifest(command_names());
  ASSERT_EQ(m.sets.size(), 1u);
  EXPECT_EQ(m.sets[0].permissions.size(), command_table().size());
  // Gathered in a set, so a command allowed by two permissions counts once and can't hide another
  // that is allowed by none.
  std::set<std::string> allowed;
  for (const auto& p : m.permissions)
    for (const auto& a : p.allow) allowed.insert(a);
  EXPECT_EQ(allowed.size(), command_table().size());
}

TEST(Dispatch, NamesMatchExactly) {
  EXPECT_NE(find_command("undo"), nullptr);
  EXPECT_NE(find_command("redo"), nullptr);
  EXPECT_NE(find_command("check_library_annotations"), nullptr);
  // Near misses of real names: other case, other separators, blanks at either end, a name cut
  // short and one letter too many. None may be trimmed or folded into a match.
  for (const char* name : {"Undo", "add-vod", "addVod", "undo ", " undo", "und", "", "UNDO", "add_vod\n",
                           "check_library_annotationss", "library-problem", "libraryProblem"})
    EXPECT_EQ(find_command(name), nullptr) << "'" << name << "'";
  // The view's length takes in the zero byte, so a comparison that stopped there as for a C string
  // would wrongly find "undo".
  EXPECT_EQ(find_command(std::string_view("undo\0", 5)), nullptr);
}

TEST(Dispatch, UnknownNameIsNotHandledAndStaysUnanswered) {
  auto app = test_app();
  auto r = std::make_shared<Recorded>();
  auto req = recorded_request("addVod", r);
  // False leaves the request untouched, so the caller can still answer it.
  EXPECT_FALSE(dispatch_command(app, req));
  EXPECT_EQ(r->count(), 0);
}

TEST(Dispatch, InlineOnTheCallingThreadTasksOnTheRuntime) {
  auto app = test_app();
  auto me = std::this_thread::get_id();
  for (const auto& c : command_table()) {
    auto r = std::make_shared<Recorded>();
    {
      // No arguments are passed and little state is managed, so many of these answers may be
      // rejections. Here it matters only where the answer comes from and that there is just one.
      auto req = recorded_request(std::string(c.name), r);
      ASSERT_TRUE(dispatch_command(app, req)) << c.name;
      // Checked before the wait below, which would let a late answer pass as an inline one.
      if (c.mode == Mode::Inline) {
        EXPECT_EQ(r->count(), 1) << c.name << " answered before the dispatch returned";
        EXPECT_EQ(r->thread, me) << c.name;
      }
    }
    ASSERT_TRUE(r->wait()) << c.name;
    if (c.mode != Mode::Inline) {
      EXPECT_NE(r->thread, me) << c.name;
    }
    EXPECT_EQ(r->count(), 1) << c.name;
    // A row without a function is still in the table and is dispatched like the others, but its
    // answer is a rejection with this text.
    if (!c.run) {
      EXPECT_EQ(r->status, 400);
      EXPECT_EQ(r->body, std::string(c.name) + " isn't available in this build yet.");
    }
  }
}

TEST(Dispatch, MissingStateIsRejectedNamingTheCommand) {
  auto app = test_app();
  for (const char* name : {"library_problem", "set_library_aside", "show_library"}) {
    auto r = dispatched(app, name);
    EXPECT_EQ(r->status, 400);
    // `set_library_aside` needs a clock too, but with neither managed it is the problem that is
    // named.
    EXPECT_EQ(r->body, shell::state_missing_text(name, "problem"));
  }
}

TEST(Dispatch, SetLibraryAsideTakesTheDayFromTheClock) {
  larkspool::testing::TempDir t;
  auto app = test_app();
  auto problem = std::make_shared<LibraryProblem>();
  problem->library_file = t / "library.sqlite";
  problem->problem = "open the library at ~/x: file is not a database";
  problem->folders = larkspool::LibraryFolders{t.path(), t.path(), std::nullopt};
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before any command can move it.
  std::ofstream(problem->library_file) << "broken";
  app.manage(problem);

  // With the problem managed, the clock is the next thing missed. This rejection must leave the
  // file in place, since the second try below still moves it.
  auto r = dispatched(app, "set_library_aside");
  EXPECT_EQ(r->body, shell::state_missing_text("set_library_aside", "clock"));

  auto clock = std::make_shared<larkspool::ManualClock>();
  clock->set_wall(utc_day(2026, 12, 14));
  // The type is given outright, because the command looks for a `Clock`; left to deduction, the
  // object would be managed as a `ManualClock`.
  app.manage<larkspool::Clock>(clock);
  r = dispatched(app, "set_library_aside");
  EXPECT_EQ(r->status, 200);
  // The answer is a JSON string, hence the inner quotes. The folder's name ends in the clock's
  // day, 2026-12-14.
  EXPECT_EQ(r->body, "\"library-broken-2026-12-14\"");
  EXPECT_TRUE(fs::exists(t / "library-broken-2026-12-14" / "library.sqlite"));
}

TEST(Dispatch, AFailureOfTheCommandBecomesItsRejection) {
  auto app = test_app();
  auto p = std::make_shared<LibraryProblem>();
  // The command looks for the folder that holds the file, so the error names
  // `/nonexistent-larkspool/data` and not the library itself.
  p->library_file = "/nonexistent-larkspool/data/library.sqlite";
  app.manage(p);
  auto r = dispatched(app, "show_library");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "find /nonexistent-larkspool/data: No such file or directory");
}

TEST(Dispatch, LibraryProblemAndQuitAnswerWithoutTheApplicationState) {
  auto app = test_app();
  auto p = std::make_shared<LibraryProblem>();
  p->problem = "open the library at ~/x: too new";
  app.manage(p);
  EXPECT_EQ(dispatched(app, "library_problem")->body, "\"open the library at ~/x: too new\"");
  // The app shares this object, so the change is seen by the next dispatch without managing it
  // again.
  p->problem.reset();
  EXPECT_EQ(dispatched(app, "library_problem")->body, "null");
  auto r = dispatched(app, "quit_app");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "null");
}

TEST(Dispatch, AvatarUrlIsReadOneWayForTheCommandAndThePolicy) {
  auto app = test_app();
  struct Case {
    const char* value;
    const char* answer;
    const char* added;  // to the policy's img-src
  };
  const Case cases[] = {
      {nullptr, "null", nullptr},
      {"   ", "null", nullptr},
      {"", "null", nullptr},
      {"///", "null", nullptr},
      {" https://x.example/ ", "\"https://x.example\"", "https://x.example"},
      {" https://cdn.example/avatars// ", "\"https://cdn.example/avatars\"", "https://cdn.example"},
      {"ftp://x.example/", "\"ftp://x.example\"", nullptr},
      {"\xff\xfe", "null", nullptr},
  };
  for (const auto& c : cases) {
    std::string label = c.value ? c.value : "(unset)";
    // The variable belongs to the whole process, so each round sets or clears it afresh, and it is
    // cleared after the loop to keep the last value from later tests.
    if (c.value) setenv("LARKSPOOL_AVATAR_URL", c.value, 1);
    else unsetenv("LARKSPOOL_AVATAR_URL");
    auto r = dispatched(app, "avatar_base");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, c.answer) << label;
    larkspool::SecurityConfig s = larkspool::default_security();
    std::string before = s.csp.directives["img-src"];
    add_avatar_origin_from_env(s);
    // An origin is appended after one space to what the directive already held; otherwise the
    // directive must be unchanged.
    EXPECT_EQ(s.csp.directives["img-src"], c.added ? before + " " + c.added : before) << label;
  }
  unsetenv("LARKSPOOL_AVATAR_URL");
}

// --- the row's declarations: state, arguments, answers ----------------------------------

namespace {

// State that a row's function takes by reference. `state_field` is the name quoted in the
// rejection when the state isn't managed.
struct Counter {
  static constexpr std::string_view state_field = "counter";
  int value = 0;
};

Json echo(Counter& counter, int64_t vod_id, std::optional<std::string> note, bool delete_video) {
  // Counts the runs, so a test can tell a rejected call from one that reached the function.
  ++counter.value;
  return Json{{"vod", vod_id}, {"note", note ? Json(*note) : Json(nullptr)}, {"delete", delete_video}};
}
// The length is given because the first byte is zero and would otherwise end the string.
Bytes two_bytes() { return Bytes{std::string("\0\1", 2)}; }
void fails() { throw larkspool::Error("no such VOD").context("remove VOD 7"); }
// Throws something that isn't an exception class, so there is no message to pass on.
void throws_other() { throw 42; }

// The keys are declared in snake case and read in camel case: `vod_id` is looked up, and named in
// a rejection, as `vodId`. The `Counter` parameter comes from the app and is not declared here.
constexpr CommandRow kEcho = command<echo>("echo_args", Mode::Inline, arg<int64_t>("vod_id"),
                                           arg<std::optional<std::string>>("note"), arg<bool>("delete_video"));
constexpr CommandRow kBytes = command<two_bytes>("two_bytes", Mode::Task);
constexpr CommandRow kFails = command<fails>("fails_always", Mode::Inline);
constexpr CommandRow kOther = command<throws_other>("throws_other", Mode::Inline);
constexpr CommandRow kLater = not_built("comes_later");

// Answers the row directly, so it need not be in the table. There is no wait, not even for a row
// marked `Mode::Task`: the mode matters to the dispatch, while `answer_command` runs the function
// on the calling thread.
std::shared_ptr<Recorded> answered(const CommandRow& row, shell::AppHandle app, Json args = Json::object()) {
  auto r = std::make_shared<Recorded>();
  {
    auto req = recorded_request(std::string(row.name), r, std::move(args));
    answer_command(row, app, req);
  }
  EXPECT_EQ(r->count(), 1) << row.name << " is answered exactly once";
  return r;
}

}  // namespace

TEST(CommandRow, StateAndArgumentsAreReadBeforeTheFunctionRuns) {
  auto app = test_app();
  auto counter = std::make_shared<Counter>();
  struct Case {
    bool managed;
    Json args;
    int status;
    std::string body;
  };
  // Arguments are read in the order of the row and the first bad one ends the reading, so with
  // both `vodId` and `deleteVideo` wrong only `vodId` is named. An optional argument may be
  // missing or null, but a value of another type is still rejected.
  const Case cases[] = {
      {true, {{"vodId", 7}, {"deleteVideo", true}}, 200, R"({"vod":7,"note":null,"delete":true})"},
      {true, {{"vodId", 7}, {"note", "x"}, {"deleteVideo", false}}, 200, R"({"vod":7,"note":"x","delete":false})"},
      {true, {{"vodId", 7}, {"note", nullptr}, {"deleteVideo", false}}, 200, R"({"vod":7,"note":null,"delete":false})"},
      {true,
       {{"deleteVideo", true}},
       400,
       "invalid args `vodId` for command `echo_args`: command echo_args missing required key vodId"},
      {true,
       {{"vodId", nullptr}, {"deleteVideo", true}},
       400,
       "invalid args `vodId` for command `echo_args`: invalid type: null, expected i64"},
      {true,
       {{"vodId", 7}, {"note", 3}, {"deleteVideo", true}},
       400,
       "invalid args `note` for command `echo_args`: invalid type: integer `3`, expected a string"},
      {true,
       {{"vodId", "7"}, {"deleteVideo", "yes"}},
       400,  // the first argument is named
       "invalid args `vodId` for command `echo_args`: invalid type: string \"7\", expected i64"},
      {false,
       {{"vodId", 7}, {"deleteVideo", true}},
       400,
       "state not managed for field `counter` on command `echo_args`"},
  };
  int runs = 0;
  for (const auto& c : cases) {
    // A new app for each case, since state once managed would still be there for the case that
    // needs it absent. The counter itself is shared by all of them.
    shell::AppHandle a = test_app();
    if (c.managed) a.manage(counter);
    auto r = answered(kEcho, a, c.args);
    EXPECT_EQ(r->status, c.status) << c.args;
    EXPECT_EQ(r->body, c.body) << c.args;
    runs += c.status == 200;
  }
  // Three cases are answered with 200, so the counter must stand at 3.
  EXPECT_EQ(counter->value, runs) << "the function runs only when everything was read";
}

TEST(CommandRow, AnswersBytesFailuresAndCommandsStillToCome) {
  auto app = test_app();
  auto r = answered(kBytes, app);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->type, "application/octet-stream");
  EXPECT_EQ(r->body, std::string("\0\1", 2));
  r = answered(kFails, app);
  EXPECT_EQ(r->status, 400);
  // Context goes in front of the error it was added to, so the outer step is read first.
  EXPECT_EQ(r->body, "remove VOD 7: no such VOD");
  r = answered(kOther, app);
  // A thrown 42 carries no text, so the answer can only name the command.
  EXPECT_EQ(r->body, "Command throws_other failed.");
  r = answered(kLater, app);
  EXPECT_EQ(r->body, "comes_later isn't available in this build yet.");
}
