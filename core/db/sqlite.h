#pragma once
// A thin layer over SQLite's C API: prepared statements with bound values (never text
// formatted into SQL) and errors carrying SQLite's code. Only core/db sees the raw handles.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;
struct fts5_api;

namespace larkspool::db {

// SQLite's message for rc on this connection, with the code as a typed cause.
Error sqlite_error(sqlite3* db, int rc);
Error sqlite_error(int rc);

// The connection's full-text extension interface. Errors: the database's, or "the
// full-text search is missing".
fts5_api* full_text_api(sqlite3* db);

// Runs SQL text of any number of statements (fixed text only: nothing bound).
void exec_script(sqlite3* db, std::string_view sql);

// The name of a storage class (SQLITE_INTEGER, ...): "Integer", "Real", "Text", "Blob", "Null".
const char* storage_class_name(int type);

// Adds the program's own SQL functions to a connection: the aggregate ints_into(?N, value),
// which puts each row's integer value into the list bound to ?N (Statement::bind_ints_into),
// so that many rows of one integer are read in one step instead of one step a row; and the
// full-text function matched_rowids_into(table, ?N), which on a match of one phrase puts
// the rowids of every row of that phrase, ascending, into the list bound to ?N and answers
// 1 (0, untouched, when the match is not one phrase): the table walks them itself, at a
// fraction of a step each. It is called on one row of the match (LIMIT 1); no match, no row.
void add_functions(sqlite3* db);

// A compiled statement kept on its connection (Library::prepare_kept), lent to one holder
// at a time and reset when handed back. Finalized when neither the connection nor a holder
// has it any more.
struct KeptStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool lent = false;
  KeptStatement() = default;
  KeptStatement(const KeptStatement&) = delete;
  ~KeptStatement();
};

// Compiles the text into a statement to keep; fails as a statement's making does.
std::shared_ptr<KeptStatement> keep_statement(sqlite3* db, std::string_view sql);

class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);
  // Borrows the kept statement (not lent to anyone else); it is reset, its values unbound,
  // and handed back when this ends.
  Statement(sqlite3* db, std::shared_ptr<KeptStatement> kept);
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are 1-based, as in "?1".
  Statement& bind(int index, int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<int64_t>(v)); }
  Statement& bind(int index, bool v) { return bind(index, static_cast<int64_t>(v)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, std::nullopt_t);
  Statement& bind_blob(int index, std::string_view bytes);
  // The list ints_into(?index, value) puts the values into; it must outlive the statement's
  // steps.
  Statement& bind_ints_into(int index, std::vector<int64_t>& into);
  template <class T>
  Statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, std::nullopt);
  }
  // Binds every argument in order from ?1.
  template <class... A>
  Statement& bind_all(const A&... a) {
    int i = 0;
    (bind(++i, a), ...);
    return *this;
  }

  // One step: true when a row is ready, false when done.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  void reset();

  // The values of a row are read through db::Row (core/db/row.h), which never reads a NULL or
  // a value of another type as 0 or "".
  int column_count() const;

  sqlite3_stmt* raw() const { return stmt_; }

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<KeptStatement> kept_;
};

}  // namespace larkspool::db
