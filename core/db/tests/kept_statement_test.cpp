// A statement kept on its connection: the same one for the same text, handed back reset and
// unbound, another one while it is in use, and a text that does not compile kept as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/db/row.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::TempDir;

constexpr const char* kIdsFrom = "SELECT platform_id FROM vods WHERE platform_id >= ?1 ORDER BY platform_id";

struct ThreeVods {
  TempDir tmp;
  LibraryFolders folders{tmp.path(), tmp.path(), std::nullopt};
  Library lib = open_library(folders);
  ThreeVods() {
    for (const char* id : {"a", "b", "c"})
      lib.prepare(
             "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
             "VALUES ('x', ?1, '', '', 'queued', 0)")
          .bind(1, id)
          .run();
  }
};

std::vector<std::string> rows_left(db::Statement& st) {
  std::vector<std::string> out;
  while (st.step()) out.push_back(db::Row(st).text(0));
  return out;
}

TEST(KeptStatement, IsTakenAgainResetAndUnbound) {
  ThreeVods l;
  sqlite3_stmt* first = nullptr;
  {
    auto st = l.lib.prepare_kept(kIdsFrom);
    first = st.raw();
    st.bind(1, "a");
    ASSERT_TRUE(st.step());  // left after its first row
  }
  {
    auto st = l.lib.prepare_kept(kIdsFrom);
    EXPECT_EQ(st.raw(), first);
    EXPECT_EQ(rows_left(st), std::vector<std::string>{});  // nothing bound: NULL matches no row
  }
  Library moved = std::move(l.lib);
  auto st = moved.prepare_kept(kIdsFrom);
  EXPECT_EQ(st.raw(), first);
  st.bind(1, "b");
  EXPECT_EQ(rows_left(st), (std::vector<std::string>{"b", "c"}));
}

TEST(KeptStatement, AHolderMeanwhileGetsAnotherOneKeptToo) {
  ThreeVods l;
  sqlite3_stmt *first = nullptr, *second = nullptr;
  {
    auto outer = l.lib.prepare_kept(kIdsFrom);
    first = outer.raw();
    outer.bind(1, "a");
    ASSERT_TRUE(outer.step());
    {
      auto inner = l.lib.prepare_kept(kIdsFrom);
      second = inner.raw();
      EXPECT_NE(second, first);
      inner.bind(1, "c");
      EXPECT_EQ(rows_left(inner), std::vector<std::string>{"c"});
    }
    EXPECT_EQ(rows_left(outer), (std::vector<std::string>{"b", "c"}));
  }
  // Both were kept: two holders at once take them again.
  auto again = l.lib.prepare_kept(kIdsFrom);
  auto beside = l.lib.prepare_kept(kIdsFrom);
  EXPECT_EQ(again.raw(), first);
  EXPECT_EQ(beside.raw(), second);
}

TEST(KeptStatement, ATextThatDoesNotCompileFailsEachTime) {
  ThreeVods l;
  for (int round = 0; round < 2; ++round)
    EXPECT_THROW(l.lib.prepare_kept("SELECT nothing FROM nowhere"), Error) << "round " << round;
}

}  // namespace
}  // namespace larkspool
