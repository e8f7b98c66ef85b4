// The program's ints_into aggregate: every row's integer into the list bound to it, in the
// rows' order; anything else is the statement's error, and no view or trigger may call it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/tests/opened_library.h"

namespace larkspool {
namespace {

using Connection = testing::OpenedLibrary;

// The error of making the statement or of its first step.
std::string error_of(const Library& lib, const std::string& sql, std::vector<int64_t>* bound) {
  try {
    db::Statement st = lib.prepare(sql);
    if (bound) st.bind_ints_into(1, *bound);
    st.step();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(IntsInto, TakesEveryRowsIntegerInOrder) {
  Connection c;
  for (auto [json, expected] : {std::pair<std::string, std::vector<int64_t>>{"[3, -1, 9007199254740993, 3]",
                                                                             {3, -1, 9007199254740993, 3}},
                                {"[]", {}}}) {
    db::Statement st = c.lib.prepare("SELECT ints_into(?1, value) FROM json_each(?2)");
    std::vector<int64_t> into = {7};  // added to, not replaced
    st.bind_ints_into(1, into).bind(2, json);
    EXPECT_TRUE(st.step()) << json;
    expected.insert(expected.begin(), 7);
    EXPECT_EQ(into, expected) << json;
  }
}

TEST(IntsInto, AResetStatementHoldsNoList) {
  Connection c;
  db::Statement st = c.lib.prepare("SELECT ints_into(?1, value) FROM json_each('[1, 2]')");
  std::vector<int64_t> into;
  st.bind_ints_into(1, into);
  st.step();
  st.reset();
  EXPECT_EQ(into, (std::vector<int64_t>{1, 2}));
  std::string error;
  try {
    st.step();
  } catch (const Error& e) {
    error = e.message();
  }
  EXPECT_EQ(error, "ints_into takes a list bound to it");
  EXPECT_EQ(into.size(), 2u);
}

TEST(IntsInto, RefusesWhatIsNotAnIntegerOrABoundList) {
  Connection c;
  c.lib.exec("CREATE VIEW through_a_view AS SELECT ints_into(NULL, 1)");
  struct Case {
    std::string sql;
    bool bound;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"SELECT ints_into(?1, value) FROM json_each('[1, \"two\"]')", true, "ints_into takes integers"},
      {"SELECT ints_into(?1, value) FROM json_each('[1, 2.5]')", true, "ints_into takes integers"},
      {"SELECT ints_into(?1, value) FROM json_each('[1]')", false, "ints_into takes a list bound to it"},
      {"SELECT ints_into('a list', 1)", false, "ints_into takes a list bound to it"},
      {"SELECT * FROM through_a_view", false, "unsafe use of ints_into()"},
  };
  for (const Case& k : cases) {
    std::vector<int64_t> into;
    EXPECT_EQ(error_of(c.lib, k.sql, k.bound ? &into : nullptr), k.error) << k.sql;
  }
}

}  // namespace
}  // namespace larkspool
