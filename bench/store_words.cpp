// A million words through the pipeline's store step (segments replaced and `reached` moved in
// one transaction per worker line, as a run stores them) against a bare INSERT loop of the
// same segments into the same tables, in the same run on the same library. Further rows show
// the inserts in one transaction and both without the disk sync of each commit.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/word_segments.h"
#include "core/rows/words.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

size_t word_count = 1'000'000;       // or the first argument
constexpr double word_length = 0.3;  // seconds, with a short gap after each
constexpr double line_length = 25;   // seconds of audio per worker line

const Clock& timer = *system_clock();

double seconds_since(Clock::Mono t) { return std::chrono::duration<double>(timer.now() - t).count(); }

struct Line {
  double end;
  std::vector<Word> words;
};

// Speech as the worker reports it: a sentence every 12 words, a line every 25 s.
std::vector<Line> make_lines() {
  static const char* vocabulary[] = {"the", "stream", "was", "long", "and", "chat", "kept", "asking", "about", "it"};
  std::vector<Line> lines(1);
  double t = 0;
  for (size_t i = 0; i < word_count; ++i) {
    std::string text = vocabulary[i % 10];
    if (i % 12 == 11) text += ".";
    if (t + word_length > (lines.size()) * line_length) lines.push_back({});
    lines.back().words.push_back({text, t, t + word_length});
    t += word_length + 0.05;
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i].end = double(i + 1) * line_length;
  return lines;
}

int64_t new_vod(Library& lib, int n) {
  lib.prepare(
         "INSERT INTO vods (platform, platform_id, url, title, status, added_at) VALUES "
         "('twitch', ?1, 'https://example.com/v', 'A stream', 'queued', 0)")
      .bind(1, "bench-" + std::to_string(n))
      .run();
  return lib.last_insert_rowid();
}

// The store step as a run takes it: the line's closed segments, then `reached`.
double through_store_step(Library& lib, const std::vector<Line>& lines, int n) {
  int64_t vod = new_vod(lib, n);
  lib.prepare("INSERT INTO stretches (vod_id, start, status) VALUES (?1, 0, 'transcribing')").bind(1, vod).run();
  int64_t stretch = lib.last_insert_rowid();
  Clock::Mono t = timer.now();
  WordGrouper grouper;
  double range_start = 0;
  for (const Line& line : lines) {
    std::vector<Segment> closed = grouper.add(line.words);
    double reached = grouper.has_pending() ? grouper.first_pending_start() : line.end;
    store_stretch_segments(lib, vod, stretch, {range_start, line.end}, closed, reached);
    range_start = line.end;
  }
  store_stretch_segments(lib, vod, stretch, {range_start, std::nullopt}, grouper.take_pending(), range_start);
  return seconds_since(t);
}

// The same segments, grouped beforehand, inserted by one prepared statement: in the store
// step's own transactions (one per worker line), or in one for all.
double bare_inserts(Library& lib, const std::vector<std::vector<Segment>>& per_line, bool one_transaction, int n) {
  int64_t vod = new_vod(lib, n);
  Clock::Mono t = timer.now();
  auto insert = lib.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (one_transaction) lib.exec("BEGIN IMMEDIATE");
  for (const std::vector<Segment>& line : per_line) {
    if (!one_transaction) lib.exec("BEGIN IMMEDIATE");
    for (const Segment& s : line) {
      insert.reset();
      insert.bind_all(vod, s.start, s.end, s.text, write_words_json(s.words));
      insert.run();
    }
    if (!one_transaction) lib.exec("COMMIT");
  }
  if (one_transaction) lib.exec("COMMIT");
  return seconds_since(t);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) word_count = std::stoul(argv[1]);
  larkspool::testing::TempDir dir;
  LibraryFolders folders{dir / "data", dir / "storage", std::nullopt};
  fs::create_directories(folders.data);
  fs::create_directories(folders.storage);
  Library lib = open_library(folders);

  std::vector<Line> lines = make_lines();
  std::vector<std::vector<Segment>> per_line;
  size_t segments = 0;
  {
    WordGrouper g;
    for (const Line& l : lines) per_line.push_back(g.add(l.words));
    per_line.push_back(g.take_pending());
    for (const auto& l : per_line) segments += l.size();
  }
  std::printf("%zu words in %zu worker lines, %zu segments\n", word_count, lines.size(), segments);

  std::vector<double> store, bare;
  for (int round = 0; round < 3; ++round) {
    store.push_back(through_store_step(lib, lines, 2 * round));
    bare.push_back(bare_inserts(lib, per_line, false, 2 * round + 1));
  }
  // For comparison: the inserts in one transaction, and the store step without the disk
  // sync of each commit.
  double one_transaction = bare_inserts(lib, per_line, true, 6);
  lib.exec("PRAGMA synchronous = NORMAL");
  double unsynced = through_store_step(lib, lines, 7);
  double unsynced_bare = bare_inserts(lib, per_line, false, 8);

  double s = median(store), b = median(bare);
  auto row = [](const char* what, double seconds) {
    std::printf("| %s | %.2f | %.0f |\n", what, seconds, double(word_count) / seconds);
  };
  std::printf("| run | seconds | words per second |\n|---|---|---|\n");
  row("store step, one transaction per line", s);
  row("bare INSERT loop, one transaction per line", b);
  row("bare INSERT loop, one transaction", one_transaction);
  row("store step, synchronous = NORMAL", unsynced);
  row("bare INSERT loop per line, synchronous = NORMAL", unsynced_bare);
  std::printf("store step / bare loop: %.2f (goal: within 2); without the syncs: %.2f\n", s / b,
              unsynced / unsynced_bare);
  return 0;
}
