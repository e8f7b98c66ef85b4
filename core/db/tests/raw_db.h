#pragma once
// A plain SQLite connection for tests that build or inspect library files from outside.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/db/sqlite.h"

namespace larkspool::testing {

class RawDb {
public:
  explicit RawDb(const std::filesystem::path& p, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(p.c_str(), &db_, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + p.string() + ": " + sqlite3_errmsg(db_));
  }
  explicit RawDb(sqlite3* borrowed) : db_(borrowed), owned_(false) {}
  ~RawDb() {
    if (owned_) sqlite3_close_v2(db_);
  }
  RawDb(const RawDb&) = delete;

  sqlite3* get() const { return db_; }

  void exec(const std::string& sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(m + " in: " + sql);
    }
  }

  template <class... A>
  void run(const std::string& sql, const A&... args) const {
    db::Statement st(db_, sql);
    st.bind_all(args...);
    st.run();
  }

  int64_t i64(const std::string& sql) const {
    db::Statement st(db_, sql);
    if (!st.step()) throw std::runtime_error("no row: " + sql);
    return st.i64(0);
  }

  // Every row: columns joined by '|', rows by ';', NULL written as NULL.
  std::string dump(const std::string& sql) const {
    db::Statement st(db_, sql);
    std::string out;
    while (st.step()) {
      if (!out.empty()) out += ';';
      for (int c = 0; c < st.column_count(); ++c) {
        if (c) out += '|';
        out += st.is_null(c) ? std::string("NULL") : st.text(c);
      }
    }
    return out;
  }

private:
  sqlite3* db_ = nullptr;
  bool owned_ = true;
};

}  // namespace larkspool::testing
