// The strict row reader: every value of the wrong kind fails the row with SQLite's code.
#include "core/db/row.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "core/db/open.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::TempDir;

// One row with the kinds of value the tests need, at indexes 0 to 6. The members build on one
// another in order of declaration (folder, connection, statement, row) and are torn down in
// reverse, so they can't be reordered.
struct Read {
  TempDir tmp;
  Library lib = open_database_file(tmp / "x.sqlite");
  // The bytes c3 28 open a two-byte UTF-8 sequence without a valid second byte. The CAST changes
  // the type to text and leaves the bytes alone, so bad passes as Text and fails only on its
  // encoding.
  db::Statement st =
      lib.prepare("SELECT 7 AS n, 2.5 AS r, 'é' AS t, NULL AS z, x'00ff' AS b, CAST(x'c328' AS TEXT) AS bad, 0 AS f");
  db::Row row{st};
  // Columns hold values only after a step, so the tests can read at once.
  Read() { EXPECT_TRUE(st.step()); }
};

// The message of the failure and whether it carries the code.
std::string failure(const std::function<void()>& f, int code) {
  try {
    f();
  } catch (const Error& e) {
    // A wrong or missing code is reported here, yet the message still goes back for the caller to
    // compare.
    const SqliteCode* c = e.find<SqliteCode>();
    EXPECT_TRUE(c && c->code == code) << e.message();
    return e.message();
  }
  // Equals no expected message, so a read that succeeds where it must not fails its case.
  return "(read)";
}

TEST(Row, ReadsTypedValuesByPositionAndName) {
  Read r;
  EXPECT_EQ(r.row.i64(0), 7);
  EXPECT_EQ(r.row.i64("n"), 7);
  EXPECT_EQ(r.row.f64("r"), 2.5);
  EXPECT_EQ(r.row.f64("n"), 7.0);  // an integer is a number too
  EXPECT_EQ(r.row.text("t"), "é");
  EXPECT_FALSE(r.row.opt_text("z"));
  EXPECT_FALSE(r.row.opt_i64(3));
  EXPECT_EQ(r.row.opt_i64("n"), 7);
  EXPECT_TRUE(r.row.is_null("z"));
  EXPECT_FALSE(r.row.flag("f"));
  EXPECT_TRUE(r.row.flag("n"));
  EXPECT_EQ(r.row.as_text("r"), "2.5");
  EXPECT_FALSE(r.row.as_text("z"));
  EXPECT_EQ(r.row.column_count(), 7);
}

TEST(Row, NullWrongTypeBadTextAndMissingColumnsFailTheRow) {
  Read r;
  // The optional readers let NULL through but no other wrong kind: a blob still fails opt_text. A
  // flag is read as an integer, hence its message. Index 7 is one past the last column.
  const struct {
    std::function<void()> read;
    int code;
    const char* message;
  } cases[] = {
      {[&] { r.row.i64("z"); }, SQLITE_MISMATCH, "column z holds Null where an integer belongs"},
      {[&] { r.row.text("z"); }, SQLITE_MISMATCH, "column z holds Null where a text belongs"},
      {[&] { r.row.f64("z"); }, SQLITE_MISMATCH, "column z holds Null where a number belongs"},
      {[&] { r.row.i64("r"); }, SQLITE_MISMATCH, "column r holds Real where an integer belongs"},
      {[&] { r.row.i64("t"); }, SQLITE_MISMATCH, "column t holds Text where an integer belongs"},
      {[&] { r.row.f64("t"); }, SQLITE_MISMATCH, "column t holds Text where a number belongs"},
      {[&] { r.row.text("n"); }, SQLITE_MISMATCH, "column n holds Integer where a text belongs"},
      {[&] { r.row.opt_text("b"); }, SQLITE_MISMATCH, "column b holds Blob where a text belongs"},
      {[&] { r.row.flag("t"); }, SQLITE_MISMATCH, "column t holds Text where an integer belongs"},
      {[&] { r.row.text("bad"); }, SQLITE_MISMATCH, "column bad holds a text that is not UTF-8"},
      {[&] { r.row.i64("nothing"); }, SQLITE_RANGE, "the row has no column nothing"},
      {[&] { r.row.opt_i64(7); }, SQLITE_RANGE, "the row has no column 7"},
      {[&] { r.row.text(-1); }, SQLITE_RANGE, "the row has no column -1"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.read, c.code), c.message);
}

TEST(Row, FirstRowAnswersNoneWithoutARow) {
  TempDir tmp;
  Library lib = open_database_file(tmp / "x.sqlite");
  auto twice = [](const db::Row& r) { return r.i64(0) * 2; };
  // The rows are 21 and 5, and 42 is 21 doubled, so the first was used. Binding 0 below makes the
  // WHERE false and leaves no row.
  EXPECT_EQ(db::first_row(lib, "SELECT ?1 UNION ALL SELECT 5", twice, 21), 42);
  EXPECT_FALSE(db::first_row(lib, "SELECT 1 WHERE ?1", twice, 0));
}

}  // namespace
}  // namespace larkspool
