// Writes a library file as an older program left it: make_library FILE VERSION
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/db/migrations.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_library FILE VERSION\n");
    return 2;
  }
  int version = 0;
  std::string_view v(argv[2]);
  std::from_chars(v.data(), v.data() + v.size(), version);
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  try {
    larkspool::db::apply_migrations_up_to(db, version);
    const char* row =
        "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
        "VALUES ('twitch', '1', 'https://www.twitch.tv/videos/1', 'First stream', 'done', 1)";
    if (sqlite3_exec(db, row, nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  sqlite3_close(db);
  return 0;
}
