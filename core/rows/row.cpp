/*
 * Reads the columns of the row a prepared statement stands on, checking position and storage class
 * before taking a value. Row holds a reference to the statement, so the statement must outlive it,
 * and stepping the statement changes what the next read returns. The opt_ readers answer a NULL
 * themselves and hand the rest to their plain counterparts, whose errors they share.
 */
#include "core/rows/row.h"

#include <sqlite3.h>

#include "core/text.h"

namespace larkspool {

int Row::index(std::string_view name) const {
  int n = sqlite3_column_count(st_.raw());
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(st_.raw(), i);
    // The match is exact and case-sensitive; when two columns share a name, the leftmost wins.
    if (c && name == c) return i;
  }
  throw Error("no such column: " + std::string(name), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
}

void Row::wrong_type(int col, int type) const {
  const char* c = sqlite3_column_name(st_.raw(), col);
  throw Error(std::string("invalid column type ") + db::storage_class_name(type) + " at index " +
                  std::to_string(col) + ", name " + (c ? c : "?"),
              SqliteCode{SQLITE_MISMATCH, SQLITE_MISMATCH});
}

int64_t Row::i64(int col) const {
  if (col < 0 || col >= sqlite3_column_count(st_.raw()))
    throw Error("invalid column index: " + std::to_string(col), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
  // The type is asked before the value because SQLite's column readers convert: the text "abc"
  // would come back as 0. A NULL fails here too.
  int t = sqlite3_column_type(st_.raw(), col);
  if (t != SQLITE_INTEGER) wrong_type(col, t);
  return sqlite3_column_int64(st_.raw(), col);
}

double Row::f64(int col) const {
  if (col < 0 || col >= sqlite3_column_count(st_.raw()))
    throw Error("invalid column index: " + std::to_string(col), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
  int t = sqlite3_column_type(st_.raw(), col);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) wrong_type(col, t);
  return sqlite3_column_double(st_.raw(), col);
}

std::string Row::text(int col) const {
  if (col < 0 || col >= sqlite3_column_count(st_.raw()))
    throw Error("invalid column index: " + std::to_string(col), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
  int t = sqlite3_column_type(st_.raw(), col);
  if (t != SQLITE_TEXT) wrong_type(col, t);
  std::string s = st_.text(col);
  // SQLite stores TEXT without checking its encoding, so malformed bytes can get this far.
  if (!is_valid_utf8(s)) {
    const char* c = sqlite3_column_name(st_.raw(), col);
    throw Error(std::string("invalid UTF-8 in column ") + (c ? c : "?"),
                SqliteCode{SQLITE_MISMATCH, SQLITE_MISMATCH});
  }
  return s;
}

std::optional<int64_t> Row::opt_i64(int col) const {
  // A position out of range skips the NULL test and goes on to i64, which throws, so a bad index
  // is not mistaken for a NULL.
  if (col >= 0 && col < sqlite3_column_count(st_.raw()) && st_.is_null(col)) return std::nullopt;
  return i64(col);
}
std::optional<double> Row::opt_f64(int col) const {
  if (col >= 0 && col < sqlite3_column_count(st_.raw()) && st_.is_null(col)) return std::nullopt;
  return f64(col);
}
std::optional<std::string> Row::opt_text(int col) const {
  if (col >= 0 && col < sqlite3_column_count(st_.raw()) && st_.is_null(col)) return std::nullopt;
  return text(col);
}

}  // namespace larkspool
