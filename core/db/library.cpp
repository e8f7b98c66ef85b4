#include "core/db/library.h"

#include <sqlite3.h>

namespace larkspool {

Library::Library(LibraryFolders folders, sqlite3* connection, TxBehavior behavior)
    : folders_(std::move(folders)), db_(connection), behavior_(behavior) {}

Library::Library(Library&& o) noexcept
    : folders_(std::move(o.folders_)), db_(o.db_), behavior_(o.behavior_), kept_(std::move(o.kept_)) {
  o.db_ = nullptr;
}

Library& Library::operator=(Library&& o) noexcept {
  if (this != &o) {
    kept_.clear();
    sqlite3_close_v2(db_);
    folders_ = std::move(o.folders_);
    db_ = o.db_;
    behavior_ = o.behavior_;
    kept_ = std::move(o.kept_);
    o.db_ = nullptr;
  }
  return *this;
}

// The kept statements go first; one still lent out is finalized by its holder, and the
// connection closes once it has been.
Library::~Library() {
  kept_.clear();
  sqlite3_close_v2(db_);
}

namespace {
// Statements kept at most: past them, the ones not lent make room. A text with values
// written into it would otherwise add one per call.
constexpr size_t kKeptStatements = 128;
}  // namespace

db::Statement Library::prepare_kept(std::string_view sql) const {
  for (const auto& kept : kept_)
    if (!kept->lent && kept->sql == sql) return db::Statement(db_, kept);
  if (kept_.size() >= kKeptStatements) std::erase_if(kept_, [](const auto& kept) { return !kept->lent; });
  if (kept_.size() >= kKeptStatements) return prepare(sql);
  auto kept = db::keep_statement(db_, sql);
  kept_.push_back(kept);
  return db::Statement(db_, std::move(kept));
}

void Library::exec(std::string_view sql) const { db::exec_script(db_, sql); }

void stop_other_writers(const Library& lib) { lib.exec("BEGIN IMMEDIATE"); }

int64_t Library::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Library::changes() const { return sqlite3_changes64(db_); }
bool Library::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Transaction::Transaction(Library& lib) : lib_(lib) {
  if (lib.in_transaction()) return;  // joins the caller's
  switch (lib.behavior()) {
    case TxBehavior::Deferred:
      lib.exec("BEGIN DEFERRED");
      break;
    case TxBehavior::Immediate:
      lib.exec("BEGIN IMMEDIATE");
      break;
    case TxBehavior::Exclusive:
      lib.exec("BEGIN EXCLUSIVE");
      break;
  }
  owns_ = true;
}

Transaction::~Transaction() {
  if (owns_ && !done_ && lib_.in_transaction()) {
    sqlite3_exec(lib_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void GuardedFailure<Library>::recover(Library& lib) noexcept {
  if (lib.handle() && lib.in_transaction()) sqlite3_exec(lib.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  if (!owns_ || done_) return;
  lib_.exec("COMMIT");
  done_ = true;
}

}  // namespace larkspool
