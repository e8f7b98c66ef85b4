// Opening the library: creation, upgrade with copies, refusal of unknown formats, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/db/migrations.h"
#include "core/db/open.h"
#include "core/db/tests/raw_db.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::RawDb;
using testing::TempDir;

// The directory behind tmp must exist before folders is built from it, so the order of these two
// members matters. Only the data folder is created here; the storage path is just named.
struct Folders {
  TempDir tmp;
  LibraryFolders folders{tmp / "data", tmp / "storage", std::nullopt};
  Folders() { fs::create_directories(folders.data); }
  fs::path file() const { return folders.data / "library.sqlite"; }
  fs::path copy(int v) const { return folders.data / ("library-v" + std::to_string(v) + ".sqlite"); }
  std::string shown() const { return display_path(file()); }
};

// A file as the program at `version` left it, with one VOD.
void make_file(const fs::path& p, int version) {
  RawDb db(p);
  db.exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
  db::apply_migrations_up_to(db.lib(), version);
  db.exec(
      "INSERT INTO vods (id, platform, platform_id, url, title, status, added_at) "
      "VALUES (1, 'youtube', 'a', 'https://www.youtube.com/watch?v=a', 'Alpha', 'done', 1000)");
}

// Sets the file's time to `from_now` away from the clock's (the real one by default).
void set_mtime(const fs::path& p, std::chrono::seconds from_now, const Clock& clock = *system_clock()) {
  // A negative offset puts the file in the past. The sum is cut to whole seconds, and both access
  // and modification time get it. ASSERT_EQ leaves only this helper on failure, not the calling
  // test.
  auto now = clock.wall_now().time_since_epoch() + from_now;
  auto s = std::chrono::duration_cast<std::chrono::seconds>(now);
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = s.count();
  t[0].tv_nsec = t[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

void touch(const fs::path& p, std::chrono::seconds from_now, const Clock& clock = *system_clock()) {
  // The temporary stream closes at the end of this statement, before the time is set; a later
  // flush would move the time back to now. The text is no database, which is enough where only
  // names and ages count.
  std::ofstream(p) << "copy";
  set_mtime(p, from_now, clock);
}

std::set<std::string> copies_in(const fs::path& dir) {
  std::set<std::string> names;
  // Names pass through the library's own filter, so library.sqlite, its -wal file and misnamed
  // copies never show up in the set.
  for (const auto& e : fs::directory_iterator(dir))
    if (is_library_backup_name(e.path().filename().string())) names.insert(e.path().filename().string());
  return names;
}

std::string open_failure(const LibraryFolders& f) {
  try {
    // The returned Library is dropped at once. Success yields "opened", so a comparison with an
    // expected message fails readably; exceptions other than Error go on to the test framework.
    open_library(f);
  } catch (const Error& e) {
    return e.message();
  }
  return "opened";
}

constexpr std::chrono::seconds day{86400};

TEST(OpenLibrary, CreatesAMissingFileAtTheCurrentVersion) {
  Folders f;
  Library lib = open_library(f.folders);
  RawDb db(lib);
  // 44 is the version a full upgrade reaches, and the refusal test uses 45 as the first unknown
  // one. A new migration moves both numbers.
  EXPECT_EQ(db.i64("PRAGMA user_version"), 44);
  EXPECT_EQ(db.dump("PRAGMA journal_mode"), "wal");
  // This setting and the two after it belong to a connection, not to the file, so they are read
  // through the opened library itself.
  EXPECT_EQ(db.i64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(db.i64("PRAGMA secure_delete"), 1);
  EXPECT_EQ(db.i64("PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(lib.behavior(), TxBehavior::Immediate);
  EXPECT_EQ(lib.folders().data, f.folders.data);
  EXPECT_TRUE(copies_in(f.folders.data).empty());
}

TEST(OpenLibrary, UpgradeKeepsACopyAtTheOldVersion) {
  Folders f;
  make_file(f.file(), 5);
  // Text under the copy's name shows that the upgrade replaces an existing file: the queries on
  // the copy below would fail if this one stayed.
  std::ofstream(f.copy(5)) << "an older copy of the same version";
  {
    Library lib = open_library(f.folders);
    EXPECT_EQ(RawDb(lib).i64("PRAGMA user_version"), 44);
  }
  RawDb copy(f.copy(5), SQLITE_OPEN_READONLY);
  EXPECT_EQ(copy.i64("PRAGMA user_version"), 5);
  EXPECT_EQ(copy.dump("SELECT id, title, position FROM vods"), "1|Alpha|0");
  EXPECT_EQ(copy.i64("SELECT count(*) FROM sqlite_master WHERE name = 'clips'"), 0);
  EXPECT_EQ(copies_in(f.folders.data), std::set<std::string>{"library-v5.sqlite"});

  // A second open has nothing to upgrade and keeps no new copy.
  fs::remove(f.copy(5));
  open_library(f.folders);
  EXPECT_TRUE(copies_in(f.folders.data).empty());
}

TEST(OpenLibrary, UpgradeLeavesTheTwoNewestCopies) {
  Folders f;
  // The copies are 3, 2 and 1 days old, and the upgrade from 6 adds a fresh one. The newest two
  // are then 6 and 5, so 3 and 4 go although they are far younger than thirty days.
  touch(f.copy(3), -3 * day);
  touch(f.copy(4), -2 * day);
  touch(f.copy(5), -1 * day);
  make_file(f.file(), 6);
  open_library(f.folders);
  EXPECT_EQ(copies_in(f.folders.data), (std::set<std::string>{"library-v5.sqlite", "library-v6.sqlite"}));
}

TEST(OpenLibrary, AnyOpenDeletesCopiesOlderThanThirtyDays) {
  Folders f;
  // This leaves a library at the current version, so the second open has nothing to upgrade and
  // must still delete by age.
  open_library(f.folders);
  // Ages go by the clock the library is opened with: a year from now here.
  ManualClock clock;
  clock.set_wall(std::chrono::system_clock::now() + 365 * day);
  // By the real clock this file lies 334 days ahead (365 - 31) and would be kept, so its deletion
  // proves that the given clock is used.
  touch(f.copy(40), -31 * day, clock);
  touch(f.copy(41), -29 * day, clock);
  touch(f.copy(42), 1 * day, clock);  // a clock set back: left alone
  // As old as copy 40, but "x" is no number and 99999999999 does not fit 32 bits, so neither name
  // counts as a copy.
  touch(f.folders.data / "library-vx.sqlite", -31 * day, clock);
  touch(f.folders.data / "library-v99999999999.sqlite", -31 * day, clock);
  open_library(f.folders, clock);
  EXPECT_FALSE(fs::exists(f.copy(40)));
  EXPECT_TRUE(fs::exists(f.copy(41)));
  EXPECT_TRUE(fs::exists(f.copy(42)));
  EXPECT_TRUE(fs::exists(f.folders.data / "library-vx.sqlite"));
  EXPECT_TRUE(fs::exists(f.folders.data / "library-v99999999999.sqlite"));
}

class HomeIs {
public:
  explicit HomeIs(const fs::path& p) {
    // The value is copied because setenv may invalidate the pointer from getenv. An empty old_
    // means HOME was not set, and the destructor then unsets it instead of leaving an empty
    // string.
    if (const char* h = std::getenv("HOME")) old_ = h;
    setenv("HOME", p.c_str(), 1);
  }
  ~HomeIs() {
    if (old_) setenv("HOME", old_->c_str(), 1);
    else unsetenv("HOME");
  }

private:
  std::optional<std::string> old_;
};

TEST(OpenLibrary, RefusesAFormatItDoesNotKnowAndLeavesTheFileAlone) {
  const struct {
    int version;
    bool wal;
    const char* cause;
  } cases[] = {
      {45, false, "library format 45 is newer than this version knows"},
      {45, true, "library format 45 is newer than this version knows"},
      {-1, false, "library format -1 is not one this version knows"},
  };
  for (const auto& c : cases) {
    Folders f;
    // With HOME at the temporary folder the message must shorten the path to
    // ~/data/library.sqlite. Declared after f, so HOME is restored before f is destroyed.
    HomeIs home(f.tmp.path());
    {
      RawDb db(f.file());
      if (c.wal) db.exec("PRAGMA journal_mode = WAL");
      db.exec("CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = " +
              std::to_string(c.version));
    }
    // Read after the block has closed the connection: closing the last one folds the WAL into the
    // main file, so the bytes are settled.
    const std::string before = read_file(f.file());
    EXPECT_EQ(open_failure(f.folders), std::string("open the library at ~/data/library.sqlite: ") + c.cause);
    EXPECT_EQ(read_file(f.file()), before) << c.version;
    // One entry means no copy was made and no -wal or -shm file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.folders.data), fs::directory_iterator()), 1);
  }
}

// Stops the process inside the upgrade transaction, after its pages reached the WAL.
void kill_during_upgrade(sqlite3* db) {
  // Writes changed pages to the WAL in mid-transaction; they could otherwise sit in the page cache
  // and the kill would leave nothing on disk to recover from. SIGKILL cannot be caught, so no
  // rollback or cleanup runs.
  sqlite3_db_cacheflush(db);
  raise(SIGKILL);
}

TEST(OpenLibrary, KilledUpgradeLeavesTheFileWholeAtItsOldVersion) {
  Folders f;
  make_file(f.file(), 21);
  {
    RawDb db(f.file());
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO segments (vod_id, start, end, text, words) "
        "SELECT 1, i, i + 1, 'line number ' || i || ' of a long stream', '[]' FROM n");
  }
  // Both connections above are closed by now; an SQLite connection must not be carried across a
  // fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child only, so the parent's own open at the end runs through.
    db::set_upgrade_hook(kill_during_upgrade);
    try {
      open_library(f.folders);
    } catch (...) {
      // _exit keeps the child from running on into the test runner. Status 2 means the open threw,
      // 0 that the hook never fired, and either fails the parent's signal check.
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  fs::path wal = f.file();
  // Appends to the file name without a separator, giving library.sqlite-wal.
  wal += "-wal";
  ASSERT_TRUE(fs::exists(wal));
  EXPECT_GT(fs::file_size(wal), 0u);  // the unfinished upgrade did reach the disk

  {
    // The WAL holds pages but no commit for them, so SQLite ignores them and shows the state of
    // version 21.
    RawDb db(f.file(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db.i64("PRAGMA user_version"), 21);
    EXPECT_EQ(db.dump("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.i64("SELECT count(*) FROM segments"), 3000);
    EXPECT_EQ(db.i64("SELECT count(*) FROM sqlite_master WHERE name IN ('items', 'clips_old')"), 0);
  }
  Library lib = open_library(f.folders);
  EXPECT_EQ(RawDb(lib).i64("PRAGMA user_version"), 44);
}

TEST(OpenLibrary, FailingMigrationLeavesTheVersion) {
  Folders f;
  make_file(f.file(), 40);
  // The table collides with one that a migration after 40 creates, which makes the upgrade fail
  // partway.
  RawDb(f.file()).exec("CREATE TABLE clip_ids (next INTEGER)");
  EXPECT_EQ(open_failure(f.folders), "open the library at " + f.shown() + ": table clip_ids already exists");
  RawDb db(f.file(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.i64("PRAGMA user_version"), 40);
  EXPECT_EQ(db.i64("SELECT count(*) FROM pragma_table_info('renders') WHERE name = 'encoding'"), 0);
  // The copy is written before the migrations run and outlives their failure.
  EXPECT_TRUE(fs::exists(f.copy(40)));
}

TEST(OpenLibrary, CopyThatCannotBeWrittenFailsTheOpening) {
  Folders f;
  make_file(f.file(), 5);
  fs::create_directories(f.copy(5));
  // A file inside keeps the directory from being removed or replaced as an empty one could be.
  std::ofstream(f.copy(5) / "inside") << "x";
  const std::string failure = open_failure(f.folders);
  // Only the start is compared in full; the cause that follows must merely be there.
  const std::string head = "open the library at " + f.shown() + ": keep a copy of the library at " +
                           display_path(f.copy(5)) + " before upgrading it: ";
  EXPECT_EQ(failure.substr(0, head.size()), head) << failure;
  EXPECT_GT(failure.size(), head.size());
  EXPECT_EQ(RawDb(f.file(), SQLITE_OPEN_READONLY).i64("PRAGMA user_version"), 5);
}

TEST(OpenLibrary, OpeningAFileThatIsNoDatabaseFails) {
  Folders f;
  // The file needs content, since SQLite takes an empty one for a new database.
  std::ofstream(f.file()) << std::string(4096, 'x');
  EXPECT_EQ(open_failure(f.folders), "open the library at " + f.shown() + ": file is not a database");
}

TEST(OpenLibraryForReading, MissingFileIsNotCreated) {
  Folders f;
  try {
    open_library_for_reading(f.folders);
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "open the library at " + f.shown() + " for reading: unable to open database file");
    EXPECT_TRUE(e.has<SqliteCode>());
  }
  EXPECT_FALSE(fs::exists(f.file()));
}

TEST(OpenLibraryForReading, OpensWithoutUpgradingOrWriting) {
  Folders f;
  make_file(f.file(), 5);
  Library lib = open_library_for_reading(f.folders);
  RawDb db(lib);
  EXPECT_EQ(lib.behavior(), TxBehavior::Deferred);
  EXPECT_EQ(db.i64("PRAGMA user_version"), 5);
  EXPECT_EQ(db.i64("PRAGMA busy_timeout"), 5000);
  EXPECT_THROW(db.exec("DELETE FROM vods"), std::runtime_error);
  EXPECT_TRUE(copies_in(f.folders.data).empty());
}

// The range runs from -2147483648 to 2147483647, and one step past either end is refused. A sign
// and leading zeros pass; a missing digit, a space, trailing text or a capital L does not.
TEST(LibraryBackupName, AcceptsOnlySigned32BitVersions) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"library-v5.sqlite", true},
      {"library-v43.sqlite", true},
      {"library-v+7.sqlite", true},
      {"library-v-1.sqlite", true},
      {"library-v007.sqlite", true},
      {"library-v2147483647.sqlite", true},
      {"library-v-2147483648.sqlite", true},
      {"library-v2147483648.sqlite", false},
      {"library-v-2147483649.sqlite", false},
      {"library-v.sqlite", false},
      {"library-v+.sqlite", false},
      {"library-v5x.sqlite", false},
      {"library-v 5.sqlite", false},
      {"library-v5.sqlite-wal", false},
      {"library.sqlite", false},
      {"Library-v5.sqlite", false},
      {"library-v99999999999999999999.sqlite", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_library_backup_name(c.name), c.ok) << c.name;
}

#ifdef LARKSPOOL_BINARY_DIR
// Our SQLite must stay hidden: WebKit loads the system one into the same process.
TEST(Packaging, ProgramsExportNoSqliteSymbols) {
  for (const char* name : {"apps/desktop/larkspool", "worker/larkspool-worker"}) {
    const fs::path program = fs::path(LARKSPOOL_BINARY_DIR) / name;
    ASSERT_TRUE(fs::exists(program)) << program << " is not built";
    // Lists only dynamic symbols the program defines, not those it imports. Errors from nm join
    // the listing, so a failed run shows its reason.
    const std::string command = "nm -D --defined-only '" + program.string() + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string listing;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, out)) listing.append(buf, n);
    ASSERT_EQ(pclose(out), 0) << listing;
    size_t bad = 0;
    std::string first;
    for (size_t at = 0; at < listing.size();) {
      size_t end = listing.find('\n', at);
      // A last line without a newline ends at the listing's size, and the next start then lies
      // past it and stops the loop.
      if (end == std::string::npos) end = listing.size();
      std::string line = listing.substr(at, end - at);
      // The symbol is what follows the last space. Without a space rfind gives npos, and adding 1
      // wraps to 0, so the whole line is taken.
      std::string symbol = line.substr(line.rfind(' ') + 1);
      // rfind from position 0 tests for the prefix. The count rises only on a match, and first
      // keeps the first one.
      if (symbol.rfind("sqlite3_", 0) == 0 && bad++ == 0) first = symbol;
      at = end + 1;
    }
    EXPECT_EQ(bad, 0u) << program << ", first: " << first;
  }
}
#endif

}  // namespace
}  // namespace larkspool
