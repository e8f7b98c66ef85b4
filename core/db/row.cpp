/*
 * Reads typed values out of the row a statement stands on. The header's templates turn a name or
 * position into a checked index, value() fetches the cell, and a reader tests its storage class
 * before taking the value, so a text is never read as a number. as_text_at instead lets SQLite
 * convert. Row keeps no cells, so each read reflects the statement's latest step.
 */
#include "core/db/row.h"

#include <sqlite3.h>

#include "core/text.h"

namespace larkspool::db {

namespace {
std::string column_name(sqlite3_stmt* st, int col) {
  const char* c = sqlite3_column_name(st, col);
  return c ? c : std::to_string(col);
}
}  // namespace

Row::Row(const Statement& st) : st_(st), columns_(sqlite3_column_count(st.raw())) {}

int Row::column_count() const { return columns_; }

// Names compare exactly, case included, and the leftmost of two equal names wins.
int Row::index(std::string_view name) const {
  int n = column_count();
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(st_.raw(), i);
    if (c && name == c) return i;
  }
  throw Error("the row has no column " + std::string(name), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
}

void Row::no_column(int col) const {
  throw Error("the row has no column " + std::to_string(col), SqliteCode{SQLITE_RANGE, SQLITE_RANGE});
}

void Row::wrong_type(int col, const char* wanted) const {
  int type = sqlite3_column_type(st_.raw(), col);
  throw Error(
      "column " + column_name(st_.raw(), col) + " holds " + storage_class_name(type) + " where " + wanted + " belongs",
      SqliteCode{SQLITE_MISMATCH, SQLITE_MISMATCH});
}

sqlite3_value* Row::value(int col) const { return sqlite3_column_value(st_.raw(), col); }

bool Row::is_null_value(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

int64_t Row::i64_of(int col, sqlite3_value* v) const {
  if (sqlite3_value_type(v) != SQLITE_INTEGER) wrong_type(col, "an integer");
  return sqlite3_value_int64(v);
}

double Row::f64_of(int col, sqlite3_value* v) const {
  int t = sqlite3_value_type(v);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) wrong_type(col, "a number");
  return sqlite3_value_double(v);
}

std::string_view Row::view_of(int col, sqlite3_value* v) const {
  if (sqlite3_value_type(v) != SQLITE_TEXT) wrong_type(col, "a text");
  // The text call comes before the byte count because it may convert the value to UTF-8, and the
  // count must be of the converted text.
  auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  std::string_view s = p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
  if (!is_valid_utf8(s))
    throw Error("column " + column_name(st_.raw(), col) + " holds a text that is not UTF-8",
                SqliteCode{SQLITE_MISMATCH, SQLITE_MISMATCH});
  return s;
}

std::optional<std::string> Row::as_text_at(int col) const {
  // NULL is ruled out first: its text pointer is null too, which the last line would turn into an
  // empty string.
  if (is_null_value(value(col))) return std::nullopt;
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_.raw(), col));
  return p ? std::string(p, size_t(sqlite3_column_bytes(st_.raw(), col))) : std::string();
}

}  // namespace larkspool::db
