#pragma once
// The one reader of result rows: typed values by column position or name. A NULL where a
// value is required, a value of another storage class, text that is not UTF-8 or a column
// that is not there fails the row with SQLite's code as its cause (SQLITE_MISMATCH or
// SQLITE_RANGE), never a silent 0 or "".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/db/library.h"
#include "core/db/sqlite.h"

struct sqlite3_value;

namespace larkspool::db {

class Row {
public:
  // Reads the row the statement stands on; the statement outlives the reader.
  explicit Row(const Statement& st);

  int column_count() const;
  // The position of a named column; fails when the row has none of that name.
  int index(std::string_view name) const;

  // A column is a position (int) or a name.
  template <class C>
  bool is_null(C col) const {
    return is_null_value(value(at(col)));
  }
  template <class C>
  int64_t i64(C col) const {
    return i64_of(at(col));
  }
  template <class C>
  double f64(C col) const {
    return f64_of(at(col));
  }  // INTEGER values too
  template <class C>
  bool flag(C col) const {
    return i64_of(at(col)) != 0;
  }
  template <class C>
  std::string text(C col) const {
    return std::string(view_of(at(col)));
  }
  template <class C>
  std::optional<int64_t> opt_i64(C col) const {
    return opt(at(col), &Row::i64_of);
  }
  template <class C>
  std::optional<double> opt_f64(C col) const {
    return opt(at(col), &Row::f64_of);
  }
  template <class C>
  std::optional<std::string> opt_text(C col) const {
    auto v = opt(at(col), &Row::view_of);
    return v ? std::optional<std::string>(*v) : std::nullopt;
  }
  // The same text checked alike but not copied: valid until the statement steps on, for
  // readers that reuse their records from row to row.
  template <class C>
  std::string_view view(C col) const {
    return view_of(at(col));
  }
  template <class C>
  std::optional<std::string_view> opt_view(C col) const {
    return opt(at(col), &Row::view_of);
  }

  // Any value as SQLite converts it to text, none for NULL: for listings that show values of
  // every type, never for reading a typed record.
  template <class C>
  std::optional<std::string> as_text(C col) const {
    return as_text_at(at(col));
  }

private:
  int at(int col) const {
    if (col < 0 || col >= columns_) no_column(col);
    return col;
  }
  [[noreturn]] void no_column(int col) const;
  int at(std::string_view name) const { return index(name); }
  // A column's value is looked up once and read in its own storage class, which converts
  // nothing: what the column_* calls do, without their bookkeeping at every call.
  sqlite3_value* value(int col) const;
  static bool is_null_value(sqlite3_value* v);
  int64_t i64_of(int col, sqlite3_value* v) const;
  double f64_of(int col, sqlite3_value* v) const;
  std::string_view view_of(int col, sqlite3_value* v) const;
  int64_t i64_of(int col) const { return i64_of(col, value(col)); }
  double f64_of(int col) const { return f64_of(col, value(col)); }
  std::string_view view_of(int col) const { return view_of(col, value(col)); }
  std::optional<std::string> as_text_at(int col) const;
  template <class T>
  std::optional<T> opt(int col, T (Row::*read)(int, sqlite3_value*) const) const {
    sqlite3_value* v = value(col);
    if (is_null_value(v)) return std::nullopt;
    return (this->*read)(col, v);
  }
  [[noreturn]] void wrong_type(int col, const char* wanted) const;

  const Statement& st_;
  int columns_;  // fixed once the statement is prepared
};

// What `read` makes of the first row of the statement with `args` bound from ?1, or none
// when it has no row.
template <class Read, class... A>
auto first_row_of(Statement st, Read& read, const A&... args)
    -> std::optional<std::decay_t<std::invoke_result_t<Read&, const Row&>>> {
  st.bind_all(args...);
  if (!st.step()) return std::nullopt;
  return read(Row(st));
}

// Runs a query of one row with `args` bound from ?1: what `read` makes of its first row, or
// none when it has no row.
template <class Read, class... A>
auto first_row(const Library& lib, std::string_view sql, Read&& read, const A&... args) {
  return first_row_of(lib.prepare(sql), read, args...);
}

// The same through the connection's kept statement of that text: for a query run often.
template <class Read, class... A>
auto first_kept_row(const Library& lib, std::string_view sql, Read&& read, const A&... args) {
  return first_row_of(lib.prepare_kept(sql), read, args...);
}

// Runs a query with `args` bound from ?1: what `read` makes of each of its rows, in order.
template <class Read, class... A>
auto all_rows(const Library& lib, std::string_view sql, Read&& read, const A&... args)
    -> std::vector<std::decay_t<std::invoke_result_t<Read&, const Row&>>> {
  Statement st = lib.prepare(sql);
  st.bind_all(args...);
  Row row(st);
  std::vector<std::decay_t<std::invoke_result_t<Read&, const Row&>>> out;
  while (st.step()) out.push_back(read(row));
  return out;
}

}  // namespace larkspool::db
