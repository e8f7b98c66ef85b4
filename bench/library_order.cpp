// Listing the library in its order: N VODs (10,000 unless given) with their stretches, read in
// one query with the transcription state derived per VOD, and the `list_vods` command's whole
// answer as the page receives it. Prints the best time of several runs and its ratio to a
// bare read of the same rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/vods.h"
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

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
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
      for (int i = 0; i < count; ++i) {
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
        clip.reset();
        clip.bind(1, id).bind(2, int64_t(i)).run();
      }
    });
  }
  Library lib = open_reading_connection(folders);
  // The same rows as the listing, stepped through by SQLite, nothing read into records.
  const std::string same_rows =
      "SELECT " + std::string(VOD_COLUMNS) + " FROM vods JOIN vod_order o ON o.vod_id = vods.id ORDER BY o.position, id DESC";
  double baseline = best_ms(20, [&] {
    auto st = lib.prepare(same_rows);
    size_t n = 0;
    while (st.step()) n += size_t(st.column_count());
    if (n == 0) std::abort();
  });
  double listing = best_ms(20, [&] {
    auto vods = list_vod_rows(lib);
    listed = vods.size();
  });
  auto state = std::make_shared<larkspool_lib::AppState>(
      folders, open_library(folders), open_reading_connection(folders), open_reading_connection(folders),
      TranscriptionThreads{std::make_shared<WorkerRuns>(), {}});
  size_t answer_bytes = 0;
  double command = best_ms(20, [&] { answer_bytes = write_json(larkspool_lib::cmd_list_vods(*state)).size(); });
  std::printf("library order: %zu VODs with 3 stretches each in %.2f ms (bare read of the rows %.2f ms, ratio %.1f)\n",
              listed, listing, baseline, listing / baseline);
  std::printf("list_vods: %.2f ms for the whole answer (%zu bytes), ratio %.1f to the bare read\n", command,
              answer_bytes, command / baseline);
  std::error_code ec;
  fs::remove_all(root, ec);
  return listed == size_t(count) ? 0 : 1;
}
