// Transactions: a read-write library writes from the start of one, an inner one joins, and
// what is not committed is rolled back.
#include <gtest/gtest.h>

#include "core/db/open.h"
#include "core/db/row.h"
#include "core/db/tests/raw_db.h"
#include "core/guarded.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::RawDb;
using testing::TempDir;

struct Libraries {
  TempDir tmp;
  LibraryFolders folders{tmp.path(), tmp.path(), std::nullopt};
  Library lib = open_library(folders);
  int64_t vods() { return RawDb(folders.data / "library.sqlite").i64("SELECT count(*) FROM vods"); }
  void add_vod(const std::string& platform_id) {
    lib.prepare(
           "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
           "VALUES ('x', ?1, '', '', 'queued', 0)")
        .bind(1, platform_id)
        .run();
  }
};

TEST(Transaction, TakesTheWriteLockAtItsStart) {
  Libraries l;
  RawDb other(l.folders.data / "library.sqlite");
  {
    Transaction tx(l.lib);
    // Nothing is written yet, and still no other writer may begin.
    EXPECT_THROW(other.exec("BEGIN IMMEDIATE"), std::runtime_error);
  }
  EXPECT_NO_THROW(other.exec("BEGIN IMMEDIATE; ROLLBACK"));
}

TEST(Transaction, AnInnerOneJoinsAndOnlyTheOuterCommits) {
  Libraries l;
  {
    Transaction outer(l.lib);
    l.add_vod("a");
    in_transaction(l.lib, [&](Library&) { l.add_vod("b"); });
    EXPECT_TRUE(l.lib.in_transaction());  // the inner commit left it open
    EXPECT_EQ(l.vods(), 0);
  }
  EXPECT_FALSE(l.lib.in_transaction());
  EXPECT_EQ(l.vods(), 0);  // both rolled back with the outer one

  in_transaction(l.lib, [&](Library&) { l.add_vod("c"); });
  EXPECT_EQ(l.vods(), 1);
  try {
    in_transaction(l.lib, [&](Library&) {
      l.add_vod("d");
      throw Error("stop");
    });
  } catch (const Error&) {
  }
  EXPECT_FALSE(l.lib.in_transaction());
  EXPECT_EQ(l.vods(), 1);
}

// A holder of the library's lock that fails leaves the connection as it found it: the
// transaction it left open is rolled back and the next taker works as usual.
TEST(Transaction, AHolderThatFailsLeavesNoTransactionAndNoPoisonedLock) {
  Libraries l;
  Guarded<Library> shared(std::move(l.lib));
  auto fail_inside = [&] {
    auto lib = shared.lock();
    lib->exec("BEGIN IMMEDIATE");
    lib->prepare(
           "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
           "VALUES ('x', 'half', '', '', 'queued', 0)")
        .run();
    throw Error("the row did not read");
  };
  EXPECT_THROW(fail_inside(), Error);
  auto lib = shared.lock();
  EXPECT_FALSE(lib->in_transaction());
  EXPECT_EQ(l.vods(), 0);
  EXPECT_NO_THROW(RawDb(l.folders.data / "library.sqlite").exec("BEGIN IMMEDIATE; ROLLBACK"));
}

}  // namespace
}  // namespace larkspool
