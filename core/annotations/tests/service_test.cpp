// The annotations service's base address, addresses and requests, against a loopback fake.
#include <gtest/gtest.h>

#include "core/annotations/service.h"
#include "core/hosts.h"
#include "tests/support/errors.h"
#include "tests/support/https_fake.h"
#include "tests/support/scoped_env.h"

namespace larkspool {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::HttpsFake;
using testing::thrown_by;

// Spaces are trimmed at both ends and then the slashes at the end, so "base///  " loses both. A
// value with nothing left counts as unset, and so do bytes that aren't UTF-8.
TEST(AnnotationsService, BaseAddressFromAVariable) {
  struct Case {
    const char* value;
    std::optional<std::string> base;
  } cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"///", std::nullopt},
      {" \t", std::nullopt},
      {"\xff\xfe", std::nullopt},
      {"  https://files.example/base///  ", "https://files.example/base"},
      {"\xe2\x80\x83https://files.example/\xc2\xa0", "https://files.example"},  // Unicode spaces
  };
  for (const auto& c : cases) EXPECT_EQ(base_url_from(c.value), c.base) << (c.value ? c.value : "(unset)");
}

// Each setting but the last has a block of its own, so it has ended before the next one begins.
TEST(AnnotationsService, TheBuiltInBaseUnlessTheVariableGivesOne) {
  {
    testing::ScopedEnv unset(kAnnotationsUrlVariable, std::nullopt);
    EXPECT_EQ(annotations_base_url(), "https://" + std::string(kMakerDownloadHost));
  }
  {
    // A value of slashes alone is empty once they are cut off, so the built-in base is used
    // instead of an empty address.
    testing::ScopedEnv slashes(kAnnotationsUrlVariable, "//");
    EXPECT_EQ(annotations_base_url(), "https://" + std::string(kMakerDownloadHost));
  }
  testing::ScopedEnv set(kAnnotationsUrlVariable, " https://files.example/// ");
  EXPECT_EQ(annotations_base_url(), "https://files.example");
}

// Letters, digits and "-._~" stay, and other bytes become %XX one by one, so the two bytes of é
// give %C3%A9.
TEST(AnnotationsService, AddressesKeepEachPartInItsSegment) {
  EXPECT_EQ(encode_path_segment(""), "");
  EXPECT_EQ(encode_path_segment("a b/\xc3\xa9-._~Z9"), "a%20b%2F%C3%A9-._~Z9");
  // The dots stay but the slashes are encoded, so this id can't become a ".." segment that climbs
  // out of the platform's folder.
  EXPECT_EQ(annotations_file_url("https://h", "twitch", "/../"), "https://h/annotations/twitch/%2F..%2F.json");
  EXPECT_EQ(annotations_filter_url("https://h"), "https://h/annotations/filter.bin");
  EXPECT_EQ(streamer_index_url("https://h"), "https://h/streamers.json");
  EXPECT_EQ(streamer_card_url("https://h", "ann_1"), "https://h/streamers/ann_1.json");
}

TEST(AnnotationsService, RequestsGoOnlyToTheBaseHostWithTheServiceLimits) {
  HttpRequest r = annotations_request("HEAD", "https://Files.Example:8443/annotations/x.json");
  // The host is lower-cased and its port left out, which is the form the request's host list
  // holds.
  EXPECT_EQ(r.hosts_only, std::vector<std::string>{"files.example"});
  EXPECT_EQ(r.max_redirects, 0);
  EXPECT_EQ(r.limits.connect, std::chrono::seconds(10));
  EXPECT_EQ(r.limits.head, std::chrono::seconds(20));
  EXPECT_EQ(r.limits.body, std::chrono::seconds(120));
  EXPECT_TRUE(r.headers.empty());
}

// The same shape as the slugs of the annotation items, with a length of 1 to 64: the longest id
// passes and one more letter fails.
TEST(AnnotationsService, StreamerIds) {
  const std::string longest(64, 'a');
  for (std::string ok : {std::string("a"), std::string("9-x_y"), longest}) EXPECT_TRUE(is_streamer_id(ok)) << ok;
  for (std::string bad : {std::string(""), std::string("Ann"), std::string("a.b"), std::string("a b"),
                          std::string("-a"), std::string("_a"), longest + "a", std::string("\xc3\xa9")})
    EXPECT_FALSE(is_streamer_id(bad)) << bad;
}

// The client is set up from the fake's configuration, so `fake` has to be declared first: members
// are built in order of declaration and destroyed in reverse.
struct Service : ::testing::Test {
  HttpsFake fake{{"files.example", "elsewhere.example"}};
  HttpClient http{fake.client_config()};
  const std::string base = "https://files.example";
};

// The ETag is the version when it can be used. One with a control character gives way to
// Last-Modified, and one with bytes outside ASCII and no Last-Modified leaves no version, though
// the file still counts as there. 403, 404 and 410 mean not there. Any other answer is an error,
// even 204, which is a success in HTTP.
TEST_F(Service, HeadTellsWhetherAVodHasAnnotationsAndTheirVersion) {
  struct Case {
    int status;
    HttpHeaders headers;
    std::string outcome;  // "there:{version}", "there", "not there", or the error
  } cases[] = {
      {200, {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026"}}, "there:\"v1\""},
      {200, {{"ETag", "bad\x7f"}, {"Last-Modified", "Tue, 01 Dec 2026"}}, "there:Tue, 01 Dec 2026"},
      {200, {{"ETag", "caf\xc3\xa9"}}, "there"},
      {200, {}, "there"},
      {404, {}, "not there"},
      {410, {}, "not there"},
      {403, {}, "not there"},
      {204, {}, "the file host answered 204"},
      {500, {}, "ask the file host: HEAD https://files.example/annotations/kick/a%20b.json: HTTP status 500"},
  };
  for (const auto& c : cases) {
    // Set again on each turn for the same path. The handler refers to the loop's `c`, which holds
    // because the request is made within the same turn.
    fake.route("HEAD", "/annotations/kick/a%20b.json", [&](const FakeRequest&) {
      FakeResponse r = FakeResponse::text("body", c.status);
      // Replaces all the headers, so a case with none really answers with none.
      r.headers = c.headers;
      return r;
    });
    std::string outcome;
    try {
      AnnotationsPresence p = head_annotations(http, base, "kick", "a b");
      outcome = p.there ? (p.version ? "there:" + *p.version : "there") : "not there";
    } catch (const Error& e) {
      outcome = e.message();
    }
    EXPECT_EQ(outcome, c.outcome) << c.status;
  }
  // The fake has kept the requests of all the turns, so this covers every case: the file itself is
  // never fetched.
  for (const auto& r : fake.requests()) EXPECT_EQ(r.method, "HEAD");
}

TEST_F(Service, AnIdOfDotsAndSlashesStaysInItsSegment) {
  // The route is the encoded path. A client that decoded or shortened it would ask for another
  // path and not find this answer.
  fake.route("HEAD", "/annotations/twitch/%2F..%2F.json", [](const FakeRequest&) { return FakeResponse::text(""); });
  EXPECT_TRUE(head_annotations(http, base, "twitch", "/../").there);
}

// Both kinds of redirect are tried: to another host, which the fake also serves, and to another
// path on the same host. Either one must end as an error.
TEST_F(Service, NoRedirectIsFollowedAndNoOtherHostIsAsked) {
  fake.route("HEAD", "/annotations/kick/1.json",
             [](const FakeRequest&) { return FakeResponse::redirect("https://elsewhere.example/x"); });
  fake.route("GET", "/streamers.json", [](const FakeRequest&) { return FakeResponse::redirect("/moved"); });
  EXPECT_TRUE(
      thrown_by([&] { head_annotations(http, base, "kick", "1"); }).message().starts_with("ask the file host: "));
  EXPECT_TRUE(thrown_by([&] { fetch_host_json(http, base + "/streamers.json", 100); })
                  .message()
                  .starts_with("ask the file host: "));
  // Two calls, two requests: a redirect that was followed would add a third, since both hosts lead
  // to this fake.
  ASSERT_EQ(fake.requests().size(), 2u);
  EXPECT_EQ(fake.requests()[1].path, "/streamers.json");
}

TEST_F(Service, PlainHttpIsRefused) {
  Error e = thrown_by([&] { head_annotations(http, "http://files.example", "kick", "1"); });
  EXPECT_TRUE(e.message().starts_with("ask the file host: ")) << e.message();
  // The refusal comes before anything is sent, so the fake has seen no request.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Service, JsonDocumentsUpToTheirLimitWithTheirKeysSorted) {
  fake.route("GET", "/streamers.json",
             [](const FakeRequest&) { return FakeResponse::text(R"({"b":1,"a":[{"d":2,"c":3}]})"); });
  fake.route("GET", "/streamers/num.json", [](const FakeRequest&) { return FakeResponse::text(" 42 "); });
  fake.route("GET", "/streamers/bad.json", [](const FakeRequest&) { return FakeResponse::text("{nope"); });
  fake.route("GET", "/streamers/gone.json", [](const FakeRequest&) { return FakeResponse::text("", 404); });
  fake.route("GET", "/streamers/fail.json", [](const FakeRequest&) { return FakeResponse::text("", 503); });
  const std::string doc = R"({"b":1,"a":[{"d":2,"c":3}]})";
  // The limit counts the answer's bytes and includes the last one: a limit of exactly the
  // document's size reads, and one byte less is refused below as too large.
  auto got = fetch_host_json(http, base + "/streamers.json", doc.size());
  ASSERT_TRUE(got);
  // The keys are sorted at every level, including the objects inside the list.
  EXPECT_EQ(write_json(*got), R"({"a":[{"c":3,"d":2}],"b":1})");
  EXPECT_EQ(thrown_by([&] { fetch_host_json(http, base + "/streamers.json", doc.size() - 1); }).message(),
            "read the file host's answer: https://files.example/streamers.json is larger than expected");
  // The document may be any JSON value, not just an object, and the spaces around it don't matter.
  EXPECT_EQ(fetch_host_json(http, base + "/streamers/num.json", 100), Json(42));
  EXPECT_TRUE(thrown_by([&] { fetch_host_json(http, base + "/streamers/bad.json", 100); })
                  .message()
                  .starts_with("read the file host's answer: "));
  // A 404 means there is no such document and gives no value, while a 503 is an error that names
  // the method and the address.
  EXPECT_EQ(fetch_host_json(http, base + "/streamers/gone.json", 100), std::nullopt);
  EXPECT_TRUE(thrown_by([&] { fetch_host_json(http, base + "/streamers/fail.json", 100); })
                  .message()
                  .starts_with("ask the file host: GET https://files.example/streamers/fail.json"));
}

}  // namespace
}  // namespace larkspool
