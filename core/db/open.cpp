#include "core/db/open.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <vector>

#include "core/db/migrations.h"
#include "core/db/row.h"
#include "core/files.h"
#include "core/paths/layout.h"

namespace larkspool {

namespace {

constexpr int busy_timeout_ms = 5000;
constexpr const char* connection_pragmas =
    "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;";
constexpr size_t copies_kept = 2;
constexpr int64_t copy_max_age_s = 2'592'000;  // 30 days

std::string decimal(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A connection to the file, closed again on every way out of the caller.
Library connect(const LibraryFolders& folders, const fs::path& file, int flags, TxBehavior behavior) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Takes the handle before rc is looked at, because SQLite usually returns one even when opening
  // fails, and it must still be closed. The error below also reads its message from that handle.
  Library lib(folders, raw, behavior);
  if (rc != SQLITE_OK) throw db::sqlite_error(raw, rc);
  db::add_functions(raw);
  return lib;
}

void wait_when_busy(const Library& lib) {
  int rc = sqlite3_busy_timeout(lib.handle(), busy_timeout_ms);
  if (rc != SQLITE_OK) throw db::sqlite_error(lib.handle(), rc);
}

int read_user_version(const Library& lib) {
  auto version = db::first_row(lib, "PRAGMA user_version", [](const db::Row& r) { return r.i64(0); });
  if (!version) throw Error("the library's format version could not be read");
  return static_cast<int>(*version);
}

struct CopyEntry {
  fs::path path;
  int64_t mtime_ns;
};

// Copies in `folder` whose status can be read (through links), in listing order.
std::vector<CopyEntry> list_copies(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw os_error(ec.value(), "list " + display_path(folder));
  std::vector<CopyEntry> found;
  // On an error, increment turns the iterator into the end iterator, so the loop just stops; the
  // check after it tells a failure from a finished listing.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (!is_library_backup_name(p.filename().native())) continue;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) continue;
    found.push_back({p, nanoseconds(st.st_mtim)});
  }
  if (ec) throw os_error(ec.value(), "list " + display_path(folder));
  return found;
}

// The copy holds the file as it is now, marked with the version it is at.
void keep_copy(Library& lib, const fs::path& path, int version) {
  const fs::path folder = path.parent_path();
  const fs::path copy = folder / ("library-v" + decimal(version) + ".sqlite");
  with_context("keep a copy of the library at " + display_path(copy) + " before upgrading it", [&] {
    ::unlink(copy.c_str());  // an older copy of that version; a failure shows in VACUUM INTO
    // VACUUM INTO cannot run inside a transaction and refuses a target that already has content,
    // hence the unlink first and the copy before upgrade begins.
    lib.prepare("VACUUM INTO ?1").bind(1, copy.native()).run();
    Library copied = connect(lib.folders(), copy, SQLITE_OPEN_READWRITE, TxBehavior::Deferred);
    copied.exec("PRAGMA user_version = " + decimal(version) + ";");
  });

  std::vector<CopyEntry> copies = list_copies(folder);
  std::stable_sort(copies.begin(), copies.end(),
                   [](const CopyEntry& a, const CopyEntry& b) { return a.mtime_ns > b.mtime_ns; });
  // Newest first, so with times 300, 200 and 100 the copy from 100 goes.
  for (size_t i = copies_kept; i < copies.size(); ++i) ::unlink(copies[i].path.c_str());
}

void upgrade(Library& lib, int from) {
  Transaction tx(lib);
  lib.exec(db::migrations_between(from, db::migration_count));
  // Stays inside the transaction with the steps and the version number. If the process ends before
  // the commit, the file keeps its old format and the next open starts again from the same
  // version.
  if (from < 22) db::convert_struck_to_flicks(lib);
  if (auto hook = db::upgrade_hook()) hook(lib.handle());
  lib.exec("PRAGMA user_version = " + decimal(db::migration_count) + ";");
  tx.commit();
}

// Any open drops copies older than 30 days; nothing here fails the opening.
void prune_old_copies(const fs::path& folder, const Clock& clock) {
  if (folder.empty()) return;
  std::vector<CopyEntry> copies;
  try {
    copies = list_copies(folder);
  } catch (const Error&) {
    return;
  }
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock.wall_now().time_since_epoch()).count();
  for (const CopyEntry& c : copies) {
    // A time in the future gives no usable age, so such a copy stays.
    if (c.mtime_ns > now_ns) continue;
    if (now_ns - c.mtime_ns > copy_max_age_s * 1'000'000'000) ::unlink(c.path.c_str());
  }
}

Library open_read_write(const LibraryFolders& folders, const fs::path& path, const Clock& clock) {
  Library lib = connect(folders, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, TxBehavior::Immediate);
  wait_when_busy(lib);

  // The version is read before any pragma that writes (WAL rewrites the header), so a file
  // this version cannot read is left exactly as it was.
  const int version = read_user_version(lib);
  if (version > db::migration_count)
    throw Error("library format " + decimal(version) + " is newer than this version knows");
  if (version < 0) throw Error("library format " + decimal(version) + " is not one this version knows");

  // SQLite ignores a change of foreign_keys inside a transaction, so it is set before upgrade. The
  // steps thus run with it on, and a DROP TABLE in one deletes the rows first and can cascade.
  lib.exec(connection_pragmas);
  if (version != db::migration_count) {
    // Version 0 is a file just created or never migrated, which has no older format to keep.
    if (version > 0 && path.has_parent_path()) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keep_copy(lib, path, version);
    }
    upgrade(lib, version);
  }
  prune_old_copies(path.parent_path(), clock);
  return lib;
}

}  // namespace

Library open_library(const LibraryFolders& folders, const Clock& clock) {
  const fs::path path = library_file(folders);
  return with_context("open the library at " + display_path(path),
                      [&] { return open_read_write(folders, path, clock); });
}

Library open_library_for_reading(const LibraryFolders& folders) {
  const fs::path path = library_file(folders);
  Library lib = with_context("open the library at " + display_path(path) + " for reading",
                             [&] { return connect(folders, path, SQLITE_OPEN_READONLY, TxBehavior::Deferred); });
  wait_when_busy(lib);
  return lib;
}

Library open_reading_connection(const LibraryFolders& folders) {
  Library lib = open_library_for_reading(folders);
  // A negative cache_size counts KiB; a positive one would count pages.
  lib.exec("PRAGMA cache_size = -" + std::to_string(reading_cache_kib) +
           "; PRAGMA mmap_size = " + std::to_string(reading_mmap_bytes) + ";");
  return lib;
}

Library open_database_file(const fs::path& file, const LibraryFolders& folders) {
  return connect(folders, file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, TxBehavior::Deferred);
}

bool is_library_backup_name(std::string_view name) {
  constexpr std::string_view prefix = "library-v", suffix = ".sqlite";
  if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return false;
  int64_t magnitude = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Stopping past 2^31 keeps the next multiplication far from overflow. 2147483648 itself gets
    // through the loop because it is valid with a minus sign; the last line refuses it without
    // one.
    if (magnitude > int64_t(1) << 31) return false;
  }
  return negative ? magnitude <= int64_t(1) << 31 : magnitude < int64_t(1) << 31;
}

}  // namespace larkspool
