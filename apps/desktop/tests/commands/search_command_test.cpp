/*
 * Runs the search command on a small library with one spoken line and one chat message, and checks
 * the JSON it answers, how it reads its filter, which searches give way to newer ones, and what it
 * reads ahead afterwards. The tests reach into the state's search connection, whose lock a search
 * needs before it can run and whose generation counter rises with typed searches. The overtaking
 * tests hold that lock, start searches on other threads, wait for the counter to show that they
 * have begun, and then let go.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "apps/desktop/commands/search/search.h"
#include "apps/desktop/tests/app_state_fixture.h"

using namespace larkspool::desktop;
using larkspool::Json;

namespace {

// Repeated keys are refused, so an answer that wrote a key twice fails the test instead of being
// read with one of the two values.
Json answer_of(const JsonText& a) { return larkspool::parse_json_value(a.text, larkspool::RepeatedKeys::refuse); }

struct SearchCommand : larkspool::desktop::testing::AppStateTest {
  // Initialised before the constructor's body, which needs the id. "brown" is in both rows and
  // "fox" only in the spoken one; the numbers of hits below rest on that.
  int64_t vod = add_listed_vod();
  SearchCommand() {
    add_line(vod, 10, 12, "the quick brown fox");
    add_chat(vod, 11, "Ann", "a brown dog", "#ff0000");
  }
  std::atomic<uint64_t>& generation() { return *state->search_connection.search_generation; }

  // Waits, with a generous limit, until the generation reaches `n`.
  void wait_generation(uint64_t n) {
    // At least 30 seconds in steps of a millisecond. A failed ASSERT in a helper leaves only the
    // helper, so the test itself goes on after it.
    for (int i = 0; i < 30'000 && generation().load() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(generation().load(), n);
  }
  // The query is copied into the thread's function, and a rejection comes back as text, so a test
  // can compare either outcome after get().
  std::future<std::string> search_async(std::string query, bool typed) {
    return std::async(std::launch::async, [this, query, typed] {
      try {
        return larkspool::write_json(answer_of(cmd_search(*state, query, {}, typed))["hits"]);
      } catch (const larkspool::Error& e) {
        return "rejected: " + e.message();
      }
    });
  }
};

}  // namespace

TEST_F(SearchCommand, AnswersHitsWithEveryKeyInOrder) {
  Json r = answer_of(cmd_search(*state, "brown", {}, false));
  // Compared as text, so the order of the keys counts. The speech times fit four words spread
  // evenly over the two seconds from 10 to 12: half a second each, which puts the third word at
  // 11.0 to 11.5. A chat message is a single moment, so its time and end are equal.
  EXPECT_EQ(
      larkspool::write_json(r["hits"]),
      R"([{"vod_id":1,"source":"speech","id":1,"time":11.0,"end":11.5,"lines":1,"parts":[{"text":"the quick ","hit":false},{"text":"brown","hit":true},{"text":" fox","hit":false}],"author":null,"color":null},)"
      R"({"vod_id":1,"source":"chat","id":1,"time":11.0,"end":11.0,"lines":1,"parts":[{"text":"a ","hit":false},{"text":"brown","hit":true},{"text":" dog","hit":false}],"author":"Ann","color":"#ff0000"}])");
  EXPECT_EQ(r["truncated"], false);
  EXPECT_EQ(r["query"]["sources"], nullptr);
}

TEST_F(SearchCommand, TheFilterIsReadLikeArguments) {
  struct Case {
    Json filter;
    std::string answer;  // the rejection, or the number of hits
  };
  // Without a filter "brown" has two hits, so "1" means that one source was left out. Null members
  // count as absent and unknown ones are ignored, but the filter itself may not be null. "ann"
  // finds Ann whatever the case and drops the spoken line, which has no author.
  std::vector<Case> cases = {
      {Json::object(), "2"},
      {{{"chat", false}}, "1"},
      {{{"speech", false}, {"unknown", "ignored"}}, "1"},
      {{{"vodId", vod + 1}}, "0"},
      {{{"vodId", nullptr}, {"within", nullptr}, {"from", nullptr}}, "2"},
      {{{"from", "ann"}}, "1"},
      {{{"within", 3600}}, "2"},
      {{{"vodId", 1.5}}, "invalid args `vodId` for command `search`: invalid type: floating point `1.5`, expected i64"},
      {{{"speech", "yes"}},
       "invalid args `speech` for command `search`: invalid type: string \"yes\", expected a boolean"},
      {Json::array(),
       "invalid args `filter` for command `search`: invalid type: sequence, expected struct SearchFilter"},
      {nullptr, "invalid args `filter` for command `search`: invalid type: null, expected struct SearchFilter"},
  };
  for (const auto& c : cases) {
    auto a = call("search", {{"query", "brown"}, {"filter", c.filter}, {"typed", false}});
    std::string got = a.status == 200 ? std::to_string(a.json()["hits"].size()) : a.body;
    EXPECT_EQ(got, c.answer) << larkspool::write_json(c.filter);
  }
}

TEST_F(SearchCommand, AWindowOverAnHourIsTheQuerysErrorWithNothingElse) {
  larkspool::SearchFilter filter;
  // Half a second over the limit; 3600 itself is accepted in the table above.
  filter.within = 3600.5;
  EXPECT_EQ(
      cmd_search(*state, "brown", filter, true).text,
      R"({"hits":[],"truncated":false,"query":{"tree":null,"within":null,"from":null,"sources":null,"after":null,"before":null,"error":"within: is at most 1h."}})");
}

TEST_F(SearchCommand, ANewerTypedSearchOvertakesOneStillWaiting) {
  std::future<std::string> a, b;
  {
    auto held = state->search_connection.search_library.lock();  // a search is running
    a = search_async("brown", true);
    // Fixes the order: if the second search started before the first was counted, either of them
    // could turn out to be the older one.
    wait_generation(1);
    b = search_async("fox", true);
    // The lock is let go only when both are counted. Released earlier, the first search could
    // finish before anything newer existed.
    wait_generation(2);
  }
  EXPECT_EQ(a.get(), "rejected: overtaken by a newer search");
  EXPECT_NE(b.get().find(R"("hit":true)"), std::string::npos);
}

TEST_F(SearchCommand, AnUntypedSearchIsNeverOvertaken) {
  std::future<std::string> untyped, typed;
  {
    auto held = state->search_connection.search_library.lock();
    untyped = search_async("brown", false);
    typed = search_async("fox", true);
    // Only the typed search raises the counter, so one is all there is to wait for. The untyped
    // search may not have reached the lock yet, but its result is the same either way.
    wait_generation(1);
  }
  EXPECT_NE(untyped.get().find(R"("hit":true)"), std::string::npos);
  EXPECT_NE(typed.get().find(R"("hit":true)"), std::string::npos);
  EXPECT_EQ(generation().load(), 1u);
}

// After a search the command reads every listed VOD's windows ahead, on a thread of its own.
TEST_F(SearchCommand, ReadsTheWindowsAheadAfterASearch) {
  int64_t other = add_listed_vod();
  add_line(other, 0, 1, "a slow fox");
  auto known = [&] {
    auto held = state->search_connection.search_library.lock();
    return held->ranges.knows(larkspool::VodTable::Segments, other) &&
           held->ranges.knows(larkspool::VodTable::Chat, other);
  };
  larkspool::SearchFilter only;
  // The search is kept to the first VOD, so the other VOD's windows can become known only through
  // the reading ahead.
  only.vod_id = vod;
  cmd_search(*state, "brown", only, true);
  // Looked at once the reading ended: taking the connection meanwhile would make it give way.
  EXPECT_TRUE(state->background.wait_idle(std::chrono::seconds(60)));
  EXPECT_FALSE(state->search_connection.learning_windows->load());
  EXPECT_TRUE(known());
}
