#pragma once
// The library database: the folders it was opened with and one SQLite connection.
// - Only core/db holds SQLite's raw handles; the rest of core prepares statements here,
//   binds every value (nothing is formatted into SQL but the closed table names of
//   tables.h) and reads rows through the strict reader of row.h. apps/ and shell/ write no
//   SQL and call none of this: they call core's named store functions (a test checks).
// - Every transaction is a Transaction: it begins IMMEDIATE on a read-write library (a
//   deferred one on WAL fails with BUSY_SNAPSHOT under a concurrent writer), joins the one
//   already open, and rolls back unless committed.
// - A Library carries no lock: its owner keeps it in a Guarded or on one thread. A holder of
//   that lock that fails never poisons it: a failed reader changed nothing, and a failed
//   writer's transaction is rolled back as the lock is released, so the next command finds
//   the connection as it was.
#include <memory>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/guarded.h"
#include "core/library_folders.h"

namespace larkspool {

enum class TxBehavior { Deferred, Immediate, Exclusive };

class Library {
public:
  Library(LibraryFolders folders, sqlite3* connection, TxBehavior behavior);
  Library(Library&&) noexcept;
  Library& operator=(Library&&) noexcept;
  Library(const Library&) = delete;
  ~Library();  // closes the connection; SQLite rolls back an open transaction

  const LibraryFolders& folders() const { return folders_; }
  sqlite3* handle() const { return db_; }  // for core/db alone
  TxBehavior behavior() const { return behavior_; }

  db::Statement prepare(std::string_view sql) const { return db::Statement(db_, sql); }
  // The same, compiled once and kept on the connection for the next call with the same
  // text: for a statement run again and again, of a fixed text (values bound, never written
  // in). While every kept one of that text is in use, another is made and kept too.
  db::Statement prepare_kept(std::string_view sql) const;
  // Runs a batch of statements that return no rows.
  void exec(std::string_view sql) const;
  int64_t last_insert_rowid() const;
  int64_t changes() const;
  bool in_transaction() const;  // a transaction is open on the connection

private:
  LibraryFolders folders_;
  sqlite3* db_ = nullptr;
  TxBehavior behavior_ = TxBehavior::Deferred;
  mutable std::vector<std::shared_ptr<db::KeptStatement>> kept_;
};

// Begins an IMMEDIATE transaction that is never committed: from then on no other connection
// can write to the library (at quit, before the processes are stopped). Fails like a
// transaction's begin (busy, or one already open).
void stop_other_writers(const Library& lib);

template <>
struct GuardedFailure<Library> {
  static constexpr bool recovers = true;
  // Rolls back a transaction the failed holder left open.
  static void recover(Library& lib) noexcept;
};

// Begins a transaction with the library's behaviour, or joins the one already open (then
// commit and rollback are left to its owner). Rolls back unless committed.
class Transaction {
public:
  explicit Transaction(Library& lib);
  Transaction(const Transaction&) = delete;
  ~Transaction();
  void commit();
  bool owns() const { return owns_; }

private:
  Library& lib_;
  bool owns_ = false;
  bool done_ = false;
};

// Runs f(lib) inside a transaction (joined when one is open) and commits when it returns.
template <class F>
auto in_transaction(Library& lib, F&& f) -> decltype(f(lib)) {
  Transaction tx(lib);
  if constexpr (std::is_void_v<decltype(f(lib))>) {
    f(lib);
    tx.commit();
  } else {
    auto r = f(lib);
    tx.commit();
    return r;
  }
}

}  // namespace larkspool
