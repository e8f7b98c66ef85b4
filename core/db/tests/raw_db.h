/*
 * Runs plain SQL for tests over one connection, either opened here from a path or borrowed from a
 * Library the test already has. Both constructors end in lib_, and the helpers reach the database
 * through that pointer, so they work alike on both. Failures come out as exceptions that quote the
 * SQL where the helper itself raises them.
 */
#pragma once
// A plain SQLite connection for tests that build or inspect library files from outside:
// no pragmas, no upgrade, nothing of the opening code.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/db/library.h"
#include "core/db/row.h"

namespace larkspool::testing {

class RawDb {
public:
  explicit RawDb(const std::filesystem::path& p, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);
    // SQLite hands back a handle even for most failed opens, so owned_ takes it before rc is
    // checked, and the message below can still be read from it.
    owned_.emplace(LibraryFolders{}, raw, TxBehavior::Deferred);
    lib_ = &*owned_;
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + p.string() + ": " + sqlite3_errmsg(raw));
  }
  // The borrowed library must outlive this object, which keeps only its address.
  explicit RawDb(Library& borrowed) : lib_(&borrowed) {}
  // A copy's lib_ would point into the owned_ of the object it came from.
  RawDb(const RawDb&) = delete;

  Library& lib() const { return *lib_; }
  sqlite3* get() const { return lib_->handle(); }

  void exec(const std::string& sql) const {
    char* err = nullptr;
    if (sqlite3_exec(get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(m + " in: " + sql);
    }
  }

  template <class... A>
  void run(const std::string& sql, const A&... args) const {
    lib_->prepare(sql).bind_all(args...).run();
  }

  int64_t i64(const std::string& sql) const {
    auto v = db::first_row(*lib_, sql, [](const db::Row& r) { return r.i64(0); });
    if (!v) throw std::runtime_error("no row: " + sql);
    return *v;
  }

  // Every row: columns joined by '|', rows by ';', NULL written as NULL.
  std::string dump(const std::string& sql) const {
    db::Statement st = lib_->prepare(sql);
    db::Row row(st);
    std::string out;
    while (st.step()) {
      if (!out.empty()) out += ';';
      for (int c = 0; c < row.column_count(); ++c) {
        if (c) out += '|';
        out += row.as_text(c).value_or("NULL");
      }
    }
    return out;
  }

private:
  std::optional<Library> owned_;
  Library* lib_ = nullptr;
};

}  // namespace larkspool::testing
