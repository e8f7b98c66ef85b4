#include "core/db/sqlite.h"

#include <sqlite3.h>

#include <new>
#include <vector>

namespace larkspool::db {

Error sqlite_error(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  return Error(std::move(msg), SqliteCode{rc & 0xFF, ext});
}

Error sqlite_error(int rc) { return Error(sqlite3_errstr(rc), SqliteCode{rc & 0xFF, rc}); }

fts5_api* full_text_api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) throw sqlite_error(db, rc);
  if (!api) throw Error("the full-text search is missing");
  return api;
}

void exec_script(sqlite3* db, std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw Error(std::move(msg), SqliteCode{rc & 0xFF, sqlite3_extended_errcode(db)});
  }
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

namespace {
// The type of the pointer bound for ints_into: SQL text cannot make one of it.
constexpr const char* INTS_INTO = "larkspool ints_into list";

void ints_into_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The list is looked up on the first row only: the bound value is the same on every one,
  // and the lookup compares the pointer's type by its text.
  auto** kept = static_cast<std::vector<int64_t>**>(sqlite3_aggregate_context(ctx, sizeof(std::vector<int64_t>*)));
  if (!kept) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (!*kept) *kept = static_cast<std::vector<int64_t>*>(sqlite3_value_pointer(argv[0], INTS_INTO));
  std::vector<int64_t>* into = *kept;
  if (!into) {
    sqlite3_result_error(ctx, "ints_into takes a list bound to it", -1);
    return;
  }
  if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER) {
    sqlite3_result_error(ctx, "ints_into takes integers", -1);
    return;
  }
  // Nothing may leave a callback of SQLite by an exception.
  try {
    into->push_back(sqlite3_value_int64(argv[1]));
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (...) {
    sqlite3_result_error(ctx, "ints_into could not keep a value", -1);
  }
}

void ints_into_final(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

// The list a walk puts its rowids into, and the connection whose interrupt ends it.
struct RowidWalk {
  std::vector<int64_t>* into;
  sqlite3* db;
};

int rowid_into(const Fts5ExtensionApi* api, Fts5Context* fts, void* walk) {
  auto* w = static_cast<RowidWalk*>(walk);
  // Its own loop of the full-text table, where SQLite looks for no interrupt.
  if (sqlite3_is_interrupted(w->db)) return SQLITE_INTERRUPT;
  try {
    w->into->push_back(api->xRowid(fts));
  } catch (...) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

// The full-text table's own walk over every row of the one phrase of its match: the rowids
// go into the list bound to it, ascending, without a step of SQLite for each. Answers 1, or
// 0 with the list untouched when the match is not one phrase.
void matched_rowids_into(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                         sqlite3_value** argv) {
  auto* into = argc == 1 ? static_cast<std::vector<int64_t>*>(sqlite3_value_pointer(argv[0], INTS_INTO)) : nullptr;
  if (!into) {
    sqlite3_result_error(ctx, "matched_rowids_into takes a list bound to it", -1);
    return;
  }
  if (api->xPhraseCount(fts) != 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  RowidWalk walk{into, sqlite3_context_db_handle(ctx)};
  int rc = api->xQueryPhrase(fts, 0, &walk, rowid_into);
  if (rc != SQLITE_OK) sqlite3_result_error_code(ctx, rc);
  else sqlite3_result_int(ctx, 1);
}

void add_full_text_functions(sqlite3* db) {
  fts5_api* api = full_text_api(db);
  int rc = api->xCreateFunction(api, "matched_rowids_into", nullptr, matched_rowids_into, nullptr);
  if (rc != SQLITE_OK) throw sqlite_error(db, rc);
}
}  // namespace

void add_functions(sqlite3* db) {
  // Direct only: it writes into the caller's memory, so no trigger or view may call it.
  int rc = sqlite3_create_function_v2(db, "ints_into", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                      ints_into_step, ints_into_final, nullptr);
  if (rc != SQLITE_OK) throw sqlite_error(db, rc);
  add_full_text_functions(db);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    Error e = sqlite_error(db, rc);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw e;
  }
}

KeptStatement::~KeptStatement() { sqlite3_finalize(stmt); }

std::shared_ptr<KeptStatement> keep_statement(sqlite3* db, std::string_view sql) {
  auto kept = std::make_shared<KeptStatement>();
  int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &kept->stmt, nullptr);
  if (rc != SQLITE_OK) throw sqlite_error(db, rc);
  kept->sql = std::string(sql);
  return kept;
}

Statement::Statement(sqlite3* db, std::shared_ptr<KeptStatement> kept)
    : db_(db), stmt_(kept->stmt), kept_(std::move(kept)) {
  kept_->lent = true;
}

Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), kept_(std::move(o.kept_)) {
  o.stmt_ = nullptr;
}

Statement::~Statement() {
  if (!kept_) {
    sqlite3_finalize(stmt_);
    return;
  }
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  kept_->lent = false;
}

namespace {
void check_bind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw sqlite_error(db, rc);
}
}  // namespace

Statement& Statement::bind(int i, int64_t v) {
  check_bind(db_, sqlite3_bind_int64(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, double v) {
  check_bind(db_, sqlite3_bind_double(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, std::string_view v) {
  check_bind(db_, sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind(int i, std::nullopt_t) {
  check_bind(db_, sqlite3_bind_null(stmt_, i));
  return *this;
}
Statement& Statement::bind_blob(int i, std::string_view v) {
  check_bind(db_, sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind_ints_into(int i, std::vector<int64_t>& into) {
  check_bind(db_, sqlite3_bind_pointer(stmt_, i, &into, INTS_INTO, nullptr));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw sqlite_error(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

}  // namespace larkspool::db
