// Writes a library file as an older program left it: make_library FILE VERSION
#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/db/migrations.h"
#include "core/db/open.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_library FILE VERSION\n");
    return 2;
  }
  int version = 0;
  std::string_view v(argv[2]);
  std::from_chars(v.data(), v.data() + v.size(), version);
  try {
    larkspool::Library lib = larkspool::open_database_file(argv[1]);
    larkspool::db::apply_migrations_up_to(lib, version);
    lib.exec(
        "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
        "VALUES ('twitch', '1', 'https://www.twitch.tv/videos/1', 'First stream', 'done', 1)");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
