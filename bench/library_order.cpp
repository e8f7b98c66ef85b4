// Listing the library in its order: 1,000 VODs with their stretches, read in one query with
// the transcription state derived per VOD. Prints the best time of several runs and its
// ratio to a plain read of the same rows without the derived columns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/db/open.h"
#include "core/db/row.h"
#include "core/rows/vods.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {
template <class F>
double best_ms(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}
}  // namespace

int main() {
  char tmpl[] = "/tmp/larkspool-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  LibraryFolders folders{root / "data", root / "second", std::nullopt};
  fs::create_directories(folders.data);
  fs::create_directories(folders.second);
  size_t listed = 0;
  {
    Library lib = open_library(folders);
    in_transaction(lib, [&](Library& l) {
      auto vod = l.prepare(
          "INSERT INTO vods (platform, platform_id, url, title, duration, status, added_at) "
          "VALUES ('twitch', ?1, 'https://example.com/v', 'A stream title', 7200, 'queued', 1000)");
      auto stretch = l.prepare(
          "INSERT INTO stretches (vod_id, start, end, status, progress, model) VALUES (?1, ?2, ?3, ?4, 1, 'parakeet-tdt-0.6b-v3-int8wo')");
      auto clip = l.prepare(
          "INSERT INTO clips (id, title, created_at, position, whole_of) "
          "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), 'w', 0, ?2, ?1");
      auto seg = l.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, 0, 1, 'hi', '[]')");
      for (int i = 0; i < 1000; ++i) {
        vod.reset();
        vod.bind(1, "v" + std::to_string(i)).run();
        int64_t id = l.last_insert_rowid();
        const char* statuses[] = {"done", "done", "queued"};
        for (int k = 0; k < 3; ++k) {
          stretch.reset();
          stretch.bind(1, id).bind(2, k * 2400.0).bind(3, (k + 1) * 2400.0).bind(4, statuses[k]).run();
        }
        seg.reset();
        seg.bind(1, id).run();
        if (i % 2 == 0) {
          clip.reset();
          clip.bind(1, id).bind(2, int64_t(i)).run();
        }
      }
    });
  }
  Library lib = open_library_for_reading(folders);
  double baseline = best_ms(20, [&] {
    auto st = lib.prepare("SELECT id, platform, platform_id, url, title, duration, added_at FROM vods ORDER BY id DESC");
    db::Row row(st);
    size_t n = 0;
    while (st.step()) n += row.text(4).size();
    if (n == 0) std::abort();
  });
  double listing = best_ms(20, [&] {
    auto vods = list_vod_rows(lib);
    listed = vods.size();
  });
  std::printf("library order: %zu VODs with 3 stretches each in %.2f ms (plain read %.2f ms, ratio %.1f)\n", listed,
              listing, baseline, listing / baseline);
  std::error_code ec;
  fs::remove_all(root, ec);
  return listed == 1000 ? 0 : 1;
}
