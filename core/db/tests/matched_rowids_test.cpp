// The program's full-text function matched_rowids_into: on a match of one phrase, every row
// of it into the list bound to it, ascending, as the MATCH itself answers them; any other
// match is left to the MATCH.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/tests/opened_library.h"

namespace larkspool {
namespace {

struct Table : testing::OpenedLibrary {
  // Rows over several segments of the index, one row deleted and one changed after.
  Table() {
    lib.exec("CREATE VIRTUAL TABLE t USING fts5(text, tokenize = 'unicode61 remove_diacritics 2')");
    const char* texts[] = {"alpha beta", "beta alpha", "Álpha gamma", "alphabet",   "gamma beta alpha",
                           "beta",       "alpha",      "delta",       "alpha beta", "say \"alpha\""};
    for (int i = 0; i < 10; ++i) {
      // A transaction each: the index gets a segment each.
      lib.prepare("INSERT INTO t (rowid, text) VALUES (?1, ?2)").bind(1, int64_t{i * 3 + 1}).bind(2, texts[i]).run();
    }
    lib.exec("DELETE FROM t WHERE rowid = 7; UPDATE t SET text = 'omega' WHERE rowid = 19");
  }

  std::vector<int64_t> by_match(const std::string& match) const {
    db::Statement st = lib.prepare("SELECT rowid FROM t WHERE t MATCH ?1 ORDER BY rowid");
    st.bind(1, match);
    db::Row r(st);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(r.i64(0));
    return ids;
  }

  // The function's answer (none without a row to call it on), the list it filled.
  std::pair<std::optional<int64_t>, std::vector<int64_t>> walked(const std::string& match) const {
    std::vector<int64_t> ids = {-5};  // added to, not replaced
    db::Statement st = lib.prepare("SELECT matched_rowids_into(t, ?2) FROM t WHERE t MATCH ?1 LIMIT 1");
    st.bind(1, match).bind_ints_into(2, ids);
    std::optional<int64_t> answer;
    if (st.step()) answer = db::Row(st).i64(0);
    st.reset();
    ids.erase(ids.begin());
    return {answer, ids};
  }
};

TEST(MatchedRowidsInto, GivesEveryRowOfOnePhraseAsTheMatchDoes) {
  Table t;
  for (std::string match : {"\"alpha\"", "\"alp\"*", "\"alpha beta\"", "^\"beta\"", "\"say alpha\"", "\"Alpha\""}) {
    auto [answer, ids] = t.walked(match);
    EXPECT_EQ(answer, 1) << match;
    EXPECT_EQ(ids, t.by_match(match)) << match;
    EXPECT_FALSE(ids.empty()) << match;
  }
  // The deleted row (7) and the one changed (19) are gone; "alphabet" (10) is another word.
  EXPECT_EQ(t.walked("\"alpha\"").second, (std::vector<int64_t>{1, 4, 13, 25, 28}));
}

TEST(MatchedRowidsInto, LeavesAnyOtherMatchToTheMatch) {
  Table t;
  for (std::string match : {"\"alpha\" OR \"delta\"", "\"alpha\" \"gamma\"", "\"alpha\" NOT \"beta\""}) {
    auto [answer, ids] = t.walked(match);
    EXPECT_EQ(answer, 0) << match;
    EXPECT_TRUE(ids.empty()) << match;
  }
  // No row matches: the function is never called.
  EXPECT_EQ(t.walked("\"zeta\""), (std::pair<std::optional<int64_t>, std::vector<int64_t>>{}));
}

TEST(MatchedRowidsInto, TakesOnlyAListBoundToIt) {
  Table t;
  std::string error;
  try {
    db::Statement st = t.lib.prepare("SELECT matched_rowids_into(t, 'a list') FROM t WHERE t MATCH 'alpha' LIMIT 1");
    st.step();
  } catch (const Error& e) {
    error = e.message();
  }
  EXPECT_EQ(error, "matched_rowids_into takes a list bound to it");
}

}  // namespace
}  // namespace larkspool
