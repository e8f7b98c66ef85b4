/*
 * Reads columns only after asking SQLite for the value's storage class, because SQLite's own
 * getters convert silently. The optional readers turn NULL into an empty optional and pass
 * everything else to the strict ones, so a wrong type still throws there.
 */
#include "core/clips/columns.h"

#include <sqlite3.h>

#include <cstring>

namespace larkspool::clip_columns {
namespace {

[[noreturn]] void wrong_type(const db::Statement& row, int col, int type) {
  const char* name = sqlite3_column_name(row.raw(), col);
  throw Error(std::string("Invalid column type ") + db::storage_class_name(type) +
              " at index: " + std::to_string(col) + ", name: " + (name ? name : "?"));
}

int type_of(const db::Statement& row, int col) { return sqlite3_column_type(row.raw(), col); }

}  // namespace

int64_t i64(const db::Statement& row, int col) {
  // Asked before the value is fetched: a converting getter can leave the reported type undefined.
  int t = type_of(row, col);
  if (t != SQLITE_INTEGER) wrong_type(row, col, t);
  return row.i64(col);
}

std::optional<int64_t> opt_i64(const db::Statement& row, int col) {
  if (type_of(row, col) == SQLITE_NULL) return std::nullopt;
  return i64(row, col);
}

std::string text(const db::Statement& row, int col) {
  int t = type_of(row, col);
  if (t != SQLITE_TEXT) wrong_type(row, col, t);
  return row.text(col);
}

std::optional<std::string> opt_text(const db::Statement& row, int col) {
  if (type_of(row, col) == SQLITE_NULL) return std::nullopt;
  return text(row, col);
}

// Any nonzero integer counts as true; NULL throws.
bool flag(const db::Statement& row, int col) { return i64(row, col) != 0; }

int index_of(const db::Statement& row, const char* name) {
  int n = row.column_count();
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(row.raw(), i);
    // The match is case-sensitive, and the leftmost column wins when names repeat.
    if (c && std::strcmp(c, name) == 0) return i;
  }
  throw Error(std::string("Invalid column name: ") + name);
}

}  // namespace larkspool::clip_columns
