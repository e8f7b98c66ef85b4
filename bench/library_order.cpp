// Listing the library in its order: N VODs (10,000 unless given) with about three stretches
// each in every state, their whole clips and about one and a half clips on each VOD's bar
// (with their pieces and render rows, made by the library's own functions), read in one query with the transcription
// state derived per VOD, and the `list_vods` command's whole answer as the page receives it. Prints the best and the
// median of 20 runs, each in turn with a bare read of the same rows, and the median of the
// turns' ratios.
//
//   library_order [count] [--answer FILE]   FILE: the whole answer, to compare two builds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/vods/vods.h"
#include "core/clips/bars.h"
#include "core/clock.h"
#include "core/db/open.h"
#include "core/db/row.h"
#include "core/paths/paths.h"
#include "core/rows/copies.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"

#include "bench/timing.h"
#include "bench/touch.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

// The library: stretches in every status (some sharing a start), texts that need escaping,
// missing and fractional numbers, received, local and downloaded files, cut-short downloads,
// and a few VODs that are no longer listed. Listed VODs get their whole clip as adding a VOD
// gives it and clips on their bars as marking ranges makes them.
void fill_library(Library& l, const LibraryFolders& folders, int count) {
  const Clock& clock = *system_clock();
  auto vod = l.prepare(
      "INSERT INTO vods (platform, platform_id, url, title, channel, channel_login, duration, thumbnail, status, "
      "added_at,"
      " note, thumb, source_path, video_ext, received_ext, chat, chat_error, annotations, annotations_version,"
      " annotations_imported) VALUES (?1, ?2, 'https://example.com/v', ?3, ?4, ?5, ?6, ?7, 'queued', ?8, ?9, ?10, ?11,"
      " ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
  auto stretch = l.prepare(
      "INSERT INTO stretches (vod_id, start, end, status, progress, reached, error, model) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8)");
  auto place = l.prepare("UPDATE clips SET position = ?2 WHERE whole_of = ?1");
  auto seg = l.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, 0, 1, 'hi', '[]')");
  const char* platforms[] = {"twitch", "youtube", "kick", "local"};
  const char* titles[] = {"A stream title",       "Quote \" and \\ back",  "Tab\there\nnew line",
                          "Ünïcödé — “quoted” ✓", "Control \x01 and \x1f", "Slash / and \xe2\x80\xa8 separator"};
  const char* statuses[] = {"done", "queued", "downloading", "ready", "transcribing", "paused", "error", "done", "odd"};
  const char* models[] = {"parakeet-tdt-0.6b-v3-int8wo", "parakeet-tdt-0.6b-v3-fp16", "imported", "whisper-old",
                          nullptr};
  const char* chats[] = {nullptr, "done", "none", "failed", "weird"};
  const char* annotations[] = {nullptr, "none", "available", "other"};
  auto opt = [](bool set, auto value) { return set ? std::optional(value) : std::nullopt; };
  fs::create_directories(media_folder(folders));
  fs::create_directories(work_folder(folders));
  for (int i = 0; i < count; ++i) {
    const std::string platform = platforms[i % 4];
    const bool local = !site_for(platform)->on_web;
    std::optional<double> duration;
    if (i % 11 != 0) duration = i % 7 == 0 ? 3600.25 + i * 0.001 : 7200.0;
    vod.reset();
    vod.bind(1, platform)
        .bind(2, "v" + std::to_string(i))
        .bind(3, std::string(titles[i % 6]) + " " + std::to_string(i))
        .bind(4, opt(i % 5 != 0, "Chan \"" + std::to_string(i % 37) + "\""))
        .bind(5, opt(i % 5 != 0, "chan" + std::to_string(i % 37)))
        .bind(6, duration)
        .bind(7, opt(i % 3 != 0, std::string("https://t/") + std::to_string(i) + ".jpg"))
        .bind(8, int64_t(1'600'000'000) + i)
        .bind(9, opt(i % 4 == 1, std::string("cuda: all went well")))
        .bind(10, opt(i % 2 == 0, std::to_string(i) + "-1.jpg"))
        .bind(11, opt(local, "/home/someone/Videos/file " + std::to_string(i) + (i % 8 == 3 ? ".m4a" : ".mkv")))
        .bind(12, opt(!local && i % 4 == 1, std::string(i % 9 == 0 ? "MP4" : "mp4")))
        .bind(13, opt(i % 13 == 0, std::string(i % 2 ? "opus" : "mp4")))
        .bind(14, opt(chats[i % 5] != nullptr, std::string(chats[i % 5] ? chats[i % 5] : "")))
        .bind(15, opt(i % 5 == 3, std::string("It \"failed\".")))
        .bind(16, opt(annotations[i % 4] != nullptr, std::string(annotations[i % 4] ? annotations[i % 4] : "")))
        .bind(17, opt(i % 3 != 0, std::string(i % 2 ? " W/\"Ab\"" : "ab")))
        .bind(18, opt(i % 3 != 1, std::string(i % 5 ? "AB" : "cd")))
        .run();
    int64_t id = l.last_insert_rowid();
    const int stretches = i % 6;  // 0 to 5, two and a half on average
    for (int k = 0; k < stretches; ++k) {
      const int pick = (i + 3 * k) % 9;
      const bool shared_start = k == 2 && i % 10 == 0;
      const double start = shared_start ? 2400.0 * (k - 1) : 2400.0 * k + (i % 3) * 0.3;
      std::optional<double> end;
      if ((i + k) % 8 != 0) end = start + 2400.0 - (i % 4) * 0.2;
      stretch.reset();
      stretch.bind(1, id)
          .bind(2, start)
          .bind(3, end)
          .bind(4, statuses[pick])
          .bind(5, pick == 0 ? 1.0 : (i % 100) / 99.0)
          .bind(6, opt(pick != 0 && i % 3 != 0, start + 10.0 * (i % 50)))
          .bind(7, opt(pick == 6, std::string(i % 2 ? "It broke \"badly\"." : "")))
          .bind(8, opt(models[(i + k) % 5] != nullptr, std::string(models[(i + k) % 5] ? models[(i + k) % 5] : "")))
          .run();
    }
    if (i % 3 != 2) {
      seg.reset();
      seg.bind(1, id).run();
    }
    if (i % 50 != 7) {
      // Adding the VOD again lists it: its whole clip, render row and piece.
      VodDescription d;
      d.platform = platform;
      d.platform_id = "v" + std::to_string(i);
      find_or_add_vod(l, d, clock);
      place.reset();
      place.bind(1, id).bind(2, int64_t(i % 1000 == 0 ? 0 : i)).run();
      int64_t whole = db::first_row(
                          l, "SELECT id FROM clips WHERE whole_of = ?1", [](const db::Row& r) { return r.i64(0); }, id)
                          .value();
      for (int k = 0; k < i % 4; ++k)
        insert_range_clip(l, "clip " + std::to_string(k), whole, k != 2, 60.0 * k, 60.0 * k + 30, id, clock);
    }
    // Downloaded videos lie in the media folder; some downloads were cut short.
    if (!local && i % 4 == 1) std::ofstream(media_file_path(folders.storage, id, "mp4"));
    if (i % 17 == 0)
      std::ofstream((i % 2 ? work_folder(folders) : media_folder(folders)) / (std::to_string(id) + ".mp4.part")) << "x";
  }
}
}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  const char* answer_file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) answer_file = argv[++i];
    else count = std::atoi(argv[i]);
  }
  char tmpl[] = "/tmp/larkspool-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  LibraryFolders folders{root / "data", root / "storage", std::nullopt};
  fs::create_directories(folders.data);
  fs::create_directories(folders.storage);
  {
    Library lib = open_library(folders);
    in_transaction(lib, [&](Library& l) { fill_library(l, folders, count); });
  }
  Library lib = open_reading_connection(folders);
  // Each listing's own query stepped through by SQLite with every column read, nothing read
  // into records: list_vods reads the listed VODs, the library order every VOD.
  auto bare_read = [&](const std::string& sql, size_t& rows) {
    return [&, sql] {
      auto st = lib.prepare(sql);
      size_t n = 0, bytes = 0;
      while (st.step()) {
        ++n;
        bytes += bench::touch_row(st.raw());
      }
      if (bytes == 0) std::abort();
      rows = n;
    };
  };
  size_t bare_rows = 0, order_rows = 0;
  auto listed_bare = bare_read("SELECT " + std::string(VOD_COLUMNS) +
                                   " FROM vods JOIN vod_order o ON o.vod_id = vods.id ORDER BY o.position, id DESC",
                               bare_rows);
  auto order_bare = bare_read(
      "SELECT " + std::string(VOD_COLUMNS) +
          " FROM vods LEFT JOIN vod_order o ON o.vod_id = vods.id ORDER BY o.position IS NULL, o.position, id DESC",
      order_rows);
  size_t listed = 0;
  bench::SideBySide order = bench::side_by_side(20, order_bare, [&] { listed = list_vod_rows(lib).size(); });
  auto state = std::make_shared<larkspool::desktop::AppState>(
      folders, open_library(folders), open_reading_connection(folders), open_reading_connection(folders),
      TranscriptionThreads{std::make_shared<WorkerRuns>(), {}});
  std::string answer;
  bench::SideBySide command =
      bench::side_by_side(20, listed_bare, [&] { answer = larkspool::desktop::cmd_list_vods_text(*state).text; });
  auto rows = [&](const char* table) {
    return db::first_row(lib, "SELECT count(*) FROM " + std::string(table), [](const db::Row& r) { return r.i64(0); })
        .value();
  };
  std::printf("library: %lld VODs, %lld clips, %lld items, %lld renders\n", static_cast<long long>(rows("vods")),
              static_cast<long long>(rows("clips")), static_cast<long long>(rows("items")),
              static_cast<long long>(rows("renders")));
  std::printf("bare read of every VOD's row: %zu rows, best %.2f ms, median %.2f ms\n", order_rows, order.floor.best,
              order.floor.median);
  std::printf("library order: %zu VODs with their derived state, best %.2f ms, median %.2f ms, ratio %.2f\n", listed,
              order.ours.best, order.ours.median, order.ratio);
  std::printf("bare read of the listed rows: %zu rows, best %.2f ms, median %.2f ms\n", bare_rows, command.floor.best,
              command.floor.median);
  std::printf("list_vods: %zu bytes, best %.2f ms, median %.2f ms, ratio %.2f\n", answer.size(), command.ours.best,
              command.ours.median, command.ratio);
  // The library's folder has a new name on every run: it is written as ROOT.
  const std::string folder = root.native();
  for (size_t at = answer.find(folder); at != std::string::npos; at = answer.find(folder, at + 4))
    answer.replace(at, folder.size(), "ROOT");
  uint64_t digest = 1469598103934665603ull;
  for (unsigned char c : answer) digest = (digest ^ c) * 1099511628211ull;
  std::printf("list_vods answer digest %016llx\n", static_cast<unsigned long long>(digest));
  if (answer_file) std::ofstream(answer_file, std::ios::binary) << answer;
  std::error_code ec;
  fs::remove_all(root, ec);
  return listed == size_t(count) ? 0 : 1;
}
