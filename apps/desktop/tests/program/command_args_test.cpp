// The rows' typed arguments: the readers of lists, ranges and documents, defaults, the
// caller's request, and the agreement of a row with its function.
#include <gtest/gtest.h>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "apps/desktop/tests/fixtures.h"
#include "shell/tests/recorded.h"

using namespace larkspool::desktop;
using larkspool::Json;
namespace shell = larkspool::shell;

namespace {

// Echoes its three lists, so the answer's text shows what the readers handed over. The checks
// compare whole strings, so the order of the keys here is part of what they expect. A range comes
// back as a pair of doubles: `[1,2.5]` is answered as `[1.0,2.5]`.
Json lists(std::vector<std::string> paths, std::vector<TimeRange> ranges, std::vector<std::vector<std::string>> terms) {
  return Json{{"paths", paths}, {"ranges", ranges}, {"terms", terms}};
}
// Answers each document as a `[kind, id]` pair whichever form it was sent in, so an object that
// was read properly comes back in another shape than it went in.
Json docs(Doc doc, std::vector<Doc> items) {
  auto named = [](const Doc& d) { return Json::array({d.kind == Doc::Kind::vod ? "vod" : "edit", d.id}); };
  Json out = Json::array();
  for (const Doc& d : items) out.push_back(named(d));
  return Json{{"doc", named(doc)}, {"items", out}};
}
// An empty ticket is written as null, which tells it apart from a ticket of 0.
Json defaults(bool events, uint64_t cap, std::string name, double at, std::optional<int64_t> ticket) {
  return Json{
      {"events", events}, {"cap", cap}, {"name", name}, {"at", at}, {"ticket", ticket ? Json(*ticket) : Json()}};
}
// Reports what the request itself carries. A body, a header or a window label isn't looked up
// under an argument key, so "none" here means the request had no such body or header.
Json caller(const CallerRequest& request) {
  return Json{{"body", request.body().value_or("none")},
              {"type", request.header("content-type").value_or("none")},
              {"headers", request.headers().size()},
              {"window", request.window_label()}};
}

// The keys stand in the order of the function's parameters, since the types are matched by
// position. The names given here are the ones a rejection quotes.
constexpr CommandRow kLists =
    command<lists>("read_lists", Mode::Inline, arg<std::vector<std::string>>("paths"),
                   arg<std::vector<TimeRange>>("ranges"), arg<std::vector<std::vector<std::string>>>("terms"));
constexpr CommandRow kDocs = command<docs>("read_docs", Mode::Inline, arg<Doc>("doc"), arg<std::vector<Doc>>("items"));
constexpr CommandRow kDefaults =
    command<defaults>("read_defaults", Mode::Inline, arg<bool>("events", true), arg<uint64_t>("cap", 5),
                      arg<std::string>("name", "x"), arg<double>("at", 1.5), arg<std::optional<int64_t>>("ticket"));
// The row declares no arguments although the function takes one parameter: the request is handed
// in by the dispatch and has no key of its own.
constexpr CommandRow kCaller = command<caller>("read_caller", Mode::Inline);

// A swapped pair, a dropped optional, one too few or too many: none agrees with the function.
Json span(Doc doc, const CallerRequest&, int64_t vod_id, double start, std::optional<double> end) {
  // The function serves only the compile-time checks below; no row is made from it here.
  return Json{{"doc", doc.id}, {"vod", vod_id}, {"start", start}, {"end", end ? Json(*end) : Json()}};
}
// Four types agree with five parameters, because the `CallerRequest` in second place is passed
// over when the row is compared with the function.
static_assert(row_agrees<span, Doc, int64_t, double, std::optional<double>>);
// An `int64_t` and a `double` convert to each other silently, so a call with the pair swapped
// would still compile. The types themselves have to be compared.
static_assert(!row_agrees<span, Doc, double, int64_t, std::optional<double>>);
static_assert(!row_agrees<span, Doc, int64_t, double, double>);
static_assert(!row_agrees<span, Doc, int64_t, double>);
static_assert(!row_agrees<span, Doc, int64_t, double, std::optional<double>, bool>);
// Raw JSON doesn't pass for a document either: the declared type must be the parameter's own.
static_assert(!row_agrees<span, Json, int64_t, double, std::optional<double>>);

struct Case {
  Json args;
  std::string body;  // the answer, or the rejection
};

// Answers each case on the calling thread through `answer_command`, so the row needs no place in
// the command table. The cases share one app, but each has its own recorder.
void check(const CommandRow& row, const std::vector<Case>& cases) {
  shell::AppHandle app = larkspool::desktop::testing::test_app();
  for (const auto& c : cases) {
    auto r = std::make_shared<shell::testing::Recorded>();
    {
      // The request lives only in this block and is gone before the count is read, so the count
      // covers its whole life.
      auto req = shell::testing::recorded_request(std::string(row.name), r, c.args);
      answer_command(row, app, req);
    }
    // A failed ASSERT returns from this function only; the remaining cases of the list are then
    // not run.
    ASSERT_EQ(r->count(), 1) << c.args;
    // The expected status follows from the expected text, so a case states only its body: "invalid
    // args ..." means 400, and anything else means 200.
    bool rejected = c.body.starts_with("invalid args");
    EXPECT_EQ(r->status, rejected ? 400 : 200) << c.args;
    EXPECT_EQ(r->body, c.body) << c.args;
  }
}

// The good arguments with one key replaced (null: left out).
Json with(Json good, const std::string& key, Json value) {
  // Because null means "leave the key out", this helper can't produce a key that is present and
  // null. A case that needs one has to set it by hand.
  if (value.is_null()) good.erase(key);
  else good[key] = std::move(value);
  // `good` was taken by value, so the caller's arguments stay as they were for the next case.
  return good;
}

}  // namespace

TEST(CommandArgs, ListsAreReadWholeOrTheArgumentIsNamed) {
  const Json good = Json::parse(R"({"paths":["a","b"],"ranges":[[1,2.5]],"terms":[["x"],[]]})");
  const std::string bad = "invalid args `";
  // A wrong element is reported under the name of the whole argument, with the value at which
  // reading stopped: `["a",1]` is rejected for `paths` because of the integer 1. The expected type
  // is that of the level reached, so `[3]` lacks a tuple, while `[[1,"a"]]` lacks an f64.
  check(kLists, {
                    {good, R"({"paths":["a","b"],"ranges":[[1.0,2.5]],"terms":[["x"],[]]})"},
                    {with(good, "paths", Json::array()), R"({"paths":[],"ranges":[[1.0,2.5]],"terms":[["x"],[]]})"},
                    {with(good, "paths", nullptr),
                     bad + "paths` for command `read_lists`: command read_lists missing required key paths"},
                    {with(good, "ranges", Json::object()),
                     bad + "ranges` for command `read_lists`: invalid type: map, expected a sequence"},
                    {with(good, "paths", "a"),
                     bad + "paths` for command `read_lists`: invalid type: string \"a\", expected a sequence"},
                    {with(good, "paths", Json::parse(R"(["a",1])")),
                     bad + "paths` for command `read_lists`: invalid type: integer `1`, expected a string"},
                    {with(good, "ranges", Json::parse("[[1]]")),
                     bad + "ranges` for command `read_lists`: invalid length 1, expected a tuple of size 2"},
                    {with(good, "ranges", Json::parse("[3]")),
                     bad + "ranges` for command `read_lists`: invalid type: integer `3`, expected a tuple of size 2"},
                    {with(good, "ranges", Json::parse(R"([[1,"a"]])")),
                     bad + "ranges` for command `read_lists`: invalid type: string \"a\", expected f64"},
                    {with(good, "terms", Json::parse("[1]")),
                     bad + "terms` for command `read_lists`: invalid type: integer `1`, expected a sequence"},
                    {with(good, "terms", Json::parse(R"([["x",null]])")),
                     bad + "terms` for command `read_lists`: invalid type: null, expected a string"},
                });
  // Set directly, since `with` would drop the key. A key that is present but null is a wrong type,
  // and its text differs from that of a missing key.
  Json null_paths = good;
  null_paths["paths"] = nullptr;
  check(kLists, {{null_paths, bad + "paths` for command `read_lists`: invalid type: null, expected a sequence"}});
}

TEST(CommandArgs, ADocumentIsAVodOrAnEditByAWholeNumber) {
  const Json good = Json::parse(R"({"doc":{"kind":"edit","id":5},"items":[{"kind":"vod","id":2}]})");
  // One text covers every fault inside a document: an unknown kind, a missing id, a fraction or a
  // pair of the wrong length.
  const std::string doc =
      "invalid args `doc` for command `read_docs`: "
      "expected an object with a kind of vod or edit and a whole-number id";
  const std::string items =
      "invalid args `items` for command `read_docs`: "
      "expected an object with a kind of vod or edit and a whole-number id";
  // A document may be an object or a `[kind, id]` pair. The object may hold its keys in either
  // order and carry extra ones, while the pair needs exactly two entries with the kind first. The
  // id must fit an int64_t: -3 is taken, but 1 << 63 is 9223372036854775808, one above the largest
  // value, and is rejected instead of wrapping round.
  check(kDocs, {
                   {good, R"({"doc":["edit",5],"items":[["vod",2]]})"},
                   {with(good, "items", Json::array()), R"({"doc":["edit",5],"items":[]})"},
                   {with(good, "doc", {{"kind", "vod"}, {"id", -3}}),
                    R"({"doc":["vod",-3],"items":[["vod",2]]})"},  // as before
                   {with(good, "doc", nullptr),
                    "invalid args `doc` for command `read_docs`: command read_docs missing required key doc"},
                   {with(good, "doc", {{"kind", "clip"}, {"id", 5}}), doc},
                   {with(good, "doc", {{"kind", "vod"}}), doc},
                   {with(good, "doc", {{"kind", "vod"}, {"id", 1.5}}), doc},
                   {with(good, "doc", {{"kind", "vod"}, {"id", uint64_t(1) << 63}}), doc},
                   {with(good, "doc", Json::parse(R"(["edit",5])")), R"({"doc":["edit",5],"items":[["vod",2]]})"},
                   {with(good, "doc", Json::parse(R"({"id":5,"kind":"edit","at":1})")),
                    R"({"doc":["edit",5],"items":[["vod",2]]})"},
                   {with(good, "doc", Json::parse(R"(["clip",5])")), doc},
                   {with(good, "doc", Json::parse(R"(["edit"])")), doc},
                   {with(good, "doc", Json::parse(R"(["edit",5,6])")), doc},
                   {with(good, "doc", Json::parse(R"([5,"edit"])")), doc},
                   {with(good, "items", Json::parse(R"([{"kind":"vod","id":"2"}])")), items},
                   {with(good, "items", Json::parse(R"([{"kind":"vod","id":2},7])")), items},
                   {with(good, "items", {{"kind", "vod"}, {"id", 2}}),
                    "invalid args `items` for command `read_docs`: invalid type: map, expected a sequence"},
               });
}

TEST(CommandArgs, ADefaultStandsInForAMissingOrNullValueOnly) {
  const std::string bad = "invalid args `";
  // False and 0 are values and are kept; only a missing or null key brings in the default. A value
  // of the wrong type, or -1 for an unsigned number, is rejected and not replaced. `ticket` has no
  // default and needs none, as an optional argument may be empty.
  check(
      kDefaults,
      {
          {Json::object(), R"({"events":true,"cap":5,"name":"x","at":1.5,"ticket":null})"},
          {{{"events", nullptr}, {"cap", nullptr}, {"name", nullptr}, {"at", nullptr}, {"ticket", nullptr}},
           R"({"events":true,"cap":5,"name":"x","at":1.5,"ticket":null})"},
          {{{"events", false}, {"cap", 0}, {"name", "y"}, {"at", 2}, {"ticket", 9}},
           R"({"events":false,"cap":0,"name":"y","at":2.0,"ticket":9})"},
          {{{"cap", -1}}, bad + "cap` for command `read_defaults`: invalid value: integer `-1`, expected u64"},
          {{{"events", "no"}},
           bad + "events` for command `read_defaults`: invalid type: string \"no\", expected a boolean"},
          {{{"name", 3}}, bad + "name` for command `read_defaults`: invalid type: integer `3`, expected a string"},
          {{{"ticket", true}}, bad + "ticket` for command `read_defaults`: invalid type: boolean `true`, expected i64"},
      });
}

TEST(CommandArgs, ACommandMayTakeTheRawBodyItsHeadersAndTheCallingView) {
  shell::AppHandle app = larkspool::desktop::testing::test_app();
  auto r = std::make_shared<shell::testing::Recorded>();
  {
    auto req = shell::testing::recorded_request("read_caller", r);
    // The length is given because the text holds a zero byte: 3 + 1 + 5 = 9. Without it the string
    // would end after "raw".
    req.body = std::string("raw\0bytes", 9);
    // The function asks for "content-type" in small letters, so this spelling also checks that
    // header names are matched without regard to case.
    req.headers = {{"Content-Type", "application/octet-stream"}, {"X-Drag", "clip 7"}};
    req.window_label = "player";
    answer_command(kCaller, app, req);
  }
  ASSERT_EQ(r->count(), 1);
  EXPECT_EQ(r->status, 200);
  // Compared as parsed JSON, because the zero byte stands escaped in the answer's text.
  Json expected = {{"body", std::string("raw\0bytes", 9)},
                   {"type", "application/octet-stream"},
                   {"headers", 2},
                   {"window", "player"}};
  EXPECT_EQ(Json::parse(r->body), expected) << r->body;
}
