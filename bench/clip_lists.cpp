// Listing a VOD's bar and marks, and undo of a large VOD. One VOD with CLIPS bar clips
// (1,000 unless given) and MARKS marks (7,000): `list_clips` and `list_marks` as the page
// receives them against a bare read of the same rows (each listing's own query), the two
// timed in turns; then a VOD of 7,000 marks and 500 bar clips: its undo snapshot (time and
// bytes), what 200 entries of one mark removed each hold against the history's budget, undo
// and redo of one mark removed, and of every bar clip deleted (every clip made anew). Prints
// the best and the median of the runs and the ratios.
//
//   clip_lists [clips] [marks]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_listing.h"
#include "apps/desktop/commands/clips/clip_removal_commands.h"
#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/commands/clips/undo_commands.h"
#include "apps/desktop/runtime.h"
#include "core/clips/read.h"
#include "core/clips/undo_history.h"
#include "core/db/open.h"
#include "core/flicks.h"
#include "core/paths/paths.h"

#include "bench/timing.h"
#include "bench/touch.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {
using bench::time_ms;
using bench::Times;

// A listing beside its floor, timed in turns: the ratio is the median of the turns' own.
void floor_and_ours(const char* floor, const char* ours, const bench::SideBySide& t) {
  std::printf("%-44s best %8.2f ms, median %8.2f ms\n", floor, t.floor.best, t.floor.median);
  std::printf("%-44s best %8.2f ms, median %8.2f ms, ratio %.2f\n", ours, t.ours.best, t.ours.median, t.ratio);
}

void print(const char* what, Times t, Times base) {
  std::printf("%-44s best %8.2f ms (ratio %.2f), median %8.2f ms (ratio %.2f)\n", what, t.best, t.best / base.best,
              t.median, t.median / base.median);
}

// A VOD of 10 hours with its whole clip, `clips` ready clips on its bar (one piece, a render
// row with a file name) and `marks` marks of every kind with texts, notes and people.
int64_t fill(Library& l, int clips, int marks) {
  l.exec(
      "INSERT INTO vods (platform, platform_id, url, title, duration, status, added_at) "
      "VALUES ('twitch', 'b1', 'https://example.com/v', 'A long stream', 36000, 'done', 0)");
  int64_t vod = l.last_insert_rowid();
  l.prepare("INSERT INTO clips (title, created_at, whole_of) VALUES ('A long stream', 0, ?1)").bind(1, vod).run();
  int64_t whole = l.last_insert_rowid();
  l.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, NULL)")
      .bind_all(whole, vod)
      .run();
  auto clip = l.prepare("INSERT INTO clips (title, created_at, bar_of, bar_position) VALUES (?1, 0, ?2, ?3)");
  auto piece =
      l.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)");
  auto render = l.prepare("INSERT INTO renders (clip_id, status, file_ext, make) VALUES (?1, 'ready', 'mp4', 1)");
  for (int i = 0; i < clips; ++i) {
    clip.reset();
    clip.bind_all("Clip " + std::to_string(i), whole, int64_t(i + 1)).run();
    int64_t id = l.last_insert_rowid();
    piece.reset();
    piece.bind_all(id, vod, flicks_from_seconds(i * 30.0), flicks_from_seconds(i * 30.0 + 20)).run();
    render.reset();
    render.bind_all(id).run();
  }
  auto mark = l.prepare(
      "INSERT INTO marks (clip_id, vod_id, kind, at, text, end_at, category, note, source, people, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'import', ?9, 0)");
  const char* kinds[] = {"highlight", "chapter", "cut"};
  for (int i = 0; i < marks; ++i) {
    mark.reset();
    mark.bind(1, whole).bind(2, vod).bind(3, kinds[i % 3]).bind(4, flicks_from_seconds(i * 5.0));
    mark.bind(5, "Mark \"" + std::to_string(i) + "\" — a moment");
    if (i % 2) mark.bind(6, flicks_from_seconds(i * 5.0 + 3));
    mark.bind(7, "category").bind(8, "a note of the mark").bind(9, R"(["Ann","Bo"])").run();
  }
  return vod;
}

}  // namespace

int main(int argc, char** argv) {
  int clips = argc > 1 ? std::atoi(argv[1]) : 1000;
  int marks = argc > 2 ? std::atoi(argv[2]) : 7000;
  char tmpl[] = "/tmp/larkspool-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  LibraryFolders folders{root / "data", root / "storage", std::nullopt};
  fs::create_directories(folders.data);
  fs::create_directories(folders.storage);
  int64_t vod = 0;
  {
    Library lib = open_library(folders);
    vod = in_transaction(lib, [&](Library& l) { return fill(l, clips, marks); });
  }
  auto state = std::make_shared<larkspool::desktop::AppState>(
      folders, open_library(folders), open_reading_connection(folders), open_reading_connection(folders),
      TranscriptionThreads{std::make_shared<WorkerRuns>(), {}});
  Library lib = open_reading_connection(folders);

  // The same rows as each listing, stepped through by SQLite with every column touched, on
  // the pool the listings read on: both meet the same threads.
  auto bare_read = [&](const std::string& sql) {
    return [&, sql] {
      larkspool::desktop::TaskRuntime::get().blocking([&] {
        auto st = lib.prepare(sql);
        st.bind(1, vod);
        size_t bytes = 0;
        while (st.step()) bytes += bench::touch_row(st.raw());
        if (bytes == 0) std::abort();
      });
    };
  };
  // The listing's own query is the bare read of its rows: a clip's first piece is found in
  // its item tree. A plain join of each clip's top items, which gives the same rows only when
  // no clip starts with a group, is shown beside it.
  auto clip_rows = bare_read(
      clip_query("WHERE c.bar_of = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY c.bar_position, c.id"));
  auto joined_rows = bare_read(
      "SELECT c.id, c.title, c.shown, c.revision, c.bar_of, i.vod_id, i.start, i.end, i.struck, r.status, r.file_path,"
      " r.error, r.file_ext, r.make, r.encoding FROM clips c JOIN items i ON i.clip_id = c.id AND i.parent IS NULL"
      " JOIN renders r ON r.clip_id = c.id WHERE c.bar_of = (SELECT id FROM clips WHERE whole_of = ?1)"
      " ORDER BY c.bar_position, c.id");
  auto mark_rows = bare_read(
      "SELECT id, vod_id, kind, at, text, end_at, category, note, source, people, icon, imported_as FROM marks"
      " WHERE clip_id = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY at, id");
  // Every picture exists: the listing decides, and queues nothing.
  fs::create_directories(clip_thumb_path(folders.storage, 1).parent_path());
  for (int i = 1; i <= clips + 1; ++i) std::fclose(std::fopen(clip_thumb_path(folders.storage, i).c_str(), "w"));
  // Made a while before, as a library's pictures are: a folder changed this moment is read
  // again by every listing.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string clip_answer, mark_answer;
  auto list_clips = [&] { clip_answer = larkspool::desktop::cmd_list_clips(*state, vod).text; };
  auto list_marks = [&] { mark_answer = larkspool::desktop::cmd_list_marks(*state, vod).text; };
  bench::SideBySide clips_timed = bench::side_by_side(20, clip_rows, list_clips);
  bench::SideBySide joined_timed = bench::side_by_side(20, joined_rows, list_clips);
  bench::SideBySide marks_timed = bench::side_by_side(20, mark_rows, list_marks);
  size_t clip_bytes = clip_answer.size(), mark_bytes = mark_answer.size();
  std::printf("VOD with %d bar clips and %d marks\n", clips, marks);
  floor_and_ours("bare read of the bar's rows", ("list_clips (" + std::to_string(clip_bytes) + " bytes)").c_str(),
                 clips_timed);
  floor_and_ours("plain join of the clips' top items", "list_clips against that join", joined_timed);
  floor_and_ours("bare read of the marks' rows", ("list_marks (" + std::to_string(mark_bytes) + " bytes)").c_str(),
                 marks_timed);
  // Calls one after another meet the same warm thread, not a new one each.
  std::printf("blocking pool threads after the listings: %zu\n",
              larkspool::desktop::TaskRuntime::get().blocking_pool().threads());
  // The answers' digests, to compare two builds; the library's folder, new on every run, is
  // written as ROOT.
  for (auto [what, answer] : {std::pair{"list_clips", &clip_answer}, std::pair{"list_marks", &mark_answer}}) {
    const std::string folder = root.native();
    for (size_t at = answer->find(folder); at != std::string::npos; at = answer->find(folder, at + 4))
      answer->replace(at, folder.size(), "ROOT");
    uint64_t digest = 1469598103934665603ull;
    for (unsigned char c : *answer) digest = (digest ^ c) * 1099511628211ull;
    std::printf("%s answer digest %016llx\n", what, static_cast<unsigned long long>(digest));
  }

  // Undo on a VOD of 7,000 marks and 500 bar clips (a fresh library).
  fs::path root2 = root / "undo";
  LibraryFolders f2{root2 / "data", root2 / "storage", std::nullopt};
  fs::create_directories(f2.data);
  fs::create_directories(f2.storage);
  int64_t v2 = 0;
  {
    Library l2 = open_library(f2);
    v2 = in_transaction(l2, [&](Library& l) { return fill(l, 500, 7000); });
  }
  auto s2 = std::make_shared<larkspool::desktop::AppState>(f2, open_library(f2), open_reading_connection(f2),
                                                           open_reading_connection(f2),
                                                           TranscriptionThreads{std::make_shared<WorkerRuns>(), {}});
  Doc doc{Doc::Kind::vod, v2};
  std::optional<DocSnapshot> snap;
  Times snapped =
      time_ms(10, [&] { snap = run_unpoisoned(s2->write_library, [&](Library& l) { return snapshot_doc(l, doc); }); });
  size_t bytes = snapshot_bytes(*snap);
  std::printf("\nVOD with 500 bar clips and 7000 marks\n");
  std::printf("%-44s best %8.2f ms, median %8.2f ms, %zu bytes\n", "snapshot", snapped.best, snapped.median, bytes);

  // As many changes as a document keeps: 200 marks removed one by one. What the history
  // then holds says what an entry weighs and how many the budget keeps.
  std::vector<int64_t> marks_to_remove;
  run_unpoisoned(s2->write_library, [&](Library& l) {
    for (const VodMark& m : vod_marks(l, v2))
      if (marks_to_remove.size() < max_undo_entries) marks_to_remove.push_back(m.id);
  });
  auto t0 = std::chrono::steady_clock::now();
  for (int64_t id : marks_to_remove) larkspool::desktop::cmd_delete_mark(*s2, id);
  double removing = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  size_t kept = 0, held = 0;
  {
    auto h = s2->undo_history.lock();
    kept = h->undo_side[doc].size();
    held = history_bytes(*h);
  }
  double per_entry = double(held) / double(std::max<size_t>(kept, 1));
  std::printf("%-44s %.1f ms each; %zu of %zu entries kept, %.2f MB held\n", "200 marks removed one by one",
              removing / double(marks_to_remove.size()), kept, marks_to_remove.size(), double(held) / 1e6);
  std::printf("%-44s %.0f bytes: %.1f entries in the %zu MiB budget\n", "an entry (held bytes / entries)", per_entry,
              double(undo_byte_budget) / per_entry, undo_byte_budget >> 20);

  Times undo_one = time_ms(5, [&] { larkspool::desktop::cmd_undo(*s2, doc); });
  print("undo of a mark removed", undo_one, snapped);
  Times redo_one = time_ms(5, [&] { larkspool::desktop::cmd_redo(*s2, doc); });
  print("redo of a mark removed", redo_one, snapped);
  Times undo_marks = time_ms(10, [&] {
    larkspool::desktop::cmd_undo(*s2, doc);
    larkspool::desktop::cmd_redo(*s2, doc);
  });
  print("undo + redo of a mark removed", undo_marks, snapped);
  std::vector<int64_t> ids;
  run_unpoisoned(s2->write_library, [&](Library& l) {
    for (const BarClip& c : shown_bar(l, doc)) ids.push_back(c.id);
  });
  larkspool::desktop::cmd_delete_clips(*s2, ids);
  Times undo_clips = time_ms(5, [&] {
    larkspool::desktop::cmd_undo(*s2, doc);
    larkspool::desktop::cmd_redo(*s2, doc);
  });
  print("undo + redo of 500 clips deleted", undo_clips, snapped);
  std::error_code ec;
  fs::remove_all(root, ec);
}
