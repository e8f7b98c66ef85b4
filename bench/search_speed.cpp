// Search speed over a large generated library: typed searches by class through the searcher
// the `search` command calls (its lock and interrupt on a connection opened as the program
// opens its search connection, the answer's JSON), median, p95 and p99 of at least 200 runs
// per class after one untimed round, each run followed by its floors on the same rows: the
// bare full-text MATCH read to the end, the MATCH with the answer's limit (for a search by
// author, met with the person's messages), and the content floor (that, then the answer's
// hits' rows read by id). Then a typed search for a word in the text of 200,000 imported
// lines of one VOD but in none of their word lists (every line a candidate, none a hit). The
// goals are checked. Between searches the VODs' id windows are read ahead, untimed, as the
// program reads them while idle.
//   search_speed [--vods N] [--lines N] [--chat N] [--runs N] [--cache FOLDER] [--only CLASS] [--floors 0]
//                [--after-commits 1]
// --after-commits 1: each search just after another connection's commit, as while a VOD is
// being transcribed (a VOD's progress written).
//   search_speed --digest N: one line per query of N rounds of a fixed query mix, with a
//   digest of the full result JSON, to compare the results of two builds.
// The libraries are generated once into the cache folder and reused.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/db/row.h"
#include "core/rows/vod_tables.h"
#include "core/rows/words.h"
#include "core/search/search.h"
#include "core/search/searcher.h"

#include "bench/touch.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

struct Options {
  int vods = 1000;
  int lines = 2000;  // per VOD
  int64_t chat = 5'000'000;
  int runs = 200;  // queries per class
  fs::path cache = fs::path(LARKSPOOL_BINARY_DIR) / "bench-search";
  std::optional<std::string> query;  // time just this one
  std::optional<int64_t> vod;
  bool plain_connection = false;  // --plain-connection 1: read-only, without the program's tuning
  int digest = 0;
  bool overlap = false;        // lines overlap in time and some run long
  std::string only;            // --only NAME: run one class
  bool imported_only = false;  // --imported 1: only the search of the imported lines
  bool floors = true;          // --floors 0: the searches alone, for a profile of them
  bool after_commits = false;  // --after-commits 1
};

constexpr int VOCAB = 50000;

// Pronounceable made-up words, one per rank.
std::vector<std::string> make_vocab() {
  static const char* cons[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "sh", "ch"};
  static const char* vow[] = {"a", "e", "i", "o", "u", "ai", "ou"};
  std::vector<std::string> v;
  std::mt19937 rng(7);
  std::vector<std::string> seen;
  while (v.size() < VOCAB) {
    int syl = 1 + static_cast<int>(v.size() * 3 / VOCAB) + static_cast<int>(rng() % 2);
    std::string w;
    for (int s = 0; s < syl; ++s) {
      w += cons[rng() % 16];
      w += vow[rng() % 7];
    }
    if (rng() % 3 == 0) w += cons[rng() % 14];
    v.push_back(w);
  }
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  std::shuffle(v.begin(), v.end(), rng);
  // Short words first: the common words of a language are short.
  std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  return v;
}

class Zipf {
public:
  explicit Zipf(size_t n) : cdf_(n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) cdf_[i] = (sum += 1.0 / static_cast<double>(i + 1));
    for (auto& c : cdf_) c /= sum;
  }
  template <class R>
  size_t operator()(R& rng) {
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
  }

private:
  std::vector<double> cdf_;
};

uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void generate(const Options& o, const LibraryFolders& folders, const std::vector<std::string>& vocab) {
  auto t0 = std::chrono::steady_clock::now();
  Library lib = open_library(folders);
  lib.exec("PRAGMA synchronous = OFF; PRAGMA cache_size = -400000");
  std::optional<Transaction> batch(std::in_place, lib);
  std::mt19937_64 rng(42);
  Zipf zipf(vocab.size());
  auto vod = lib.prepare(
      "INSERT INTO vods (id, platform, platform_id, url, title, channel, status, added_at) VALUES (?1, 'local', ?2, "
      "'', ?2, ?3, 'done', 0)");
  auto clip = lib.prepare("INSERT INTO clips (title, created_at, position, whole_of) VALUES ('', 0, ?1, ?2)");
  auto seg = lib.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, ?2, ?3, ?4, ?5)");
  auto chat =
      lib.prepare("INSERT INTO chat (vod_id, time, author, color, text, parts) VALUES (?1, ?2, ?3, NULL, ?4, '[]')");
  int64_t chat_per_vod = o.chat / o.vods;
  for (int v = 1; v <= o.vods; ++v) {
    vod.reset();
    vod.bind_all(int64_t{v}, "v" + std::to_string(v), "channel" + std::to_string(v % 50)).run();
    clip.reset();
    clip.bind_all(int64_t{o.vods - v}, int64_t{v}).run();
    double t = 0;
    for (int l = 0; l < o.lines; ++l) {
      int n = 4 + static_cast<int>(rng() % 8);
      std::string text;
      std::vector<Word> words;
      if (o.overlap) t = std::max(0.0, t - static_cast<double>(rng() % 40) / 10);
      double start = t;
      for (int k = 0; k < n; ++k) {
        const std::string& w = vocab[zipf(rng)];
        double ws = t, we = t + 0.3;
        t = we + 0.05;
        if (k) text += ' ';
        text += w;
        words.push_back({w, ws, we});
      }
      seg.reset();
      double end = o.overlap && rng() % 10 == 0 ? t + static_cast<double>(rng() % 600) / 10 : t;
      seg.bind_all(int64_t{v}, start, end, text, write_words_json(words)).run();
      t += 0.5;
    }
    double len = t;
    for (int64_t c = 0; c < chat_per_vod; ++c) {
      int n = 2 + static_cast<int>(rng() % 6);
      std::string text;
      for (int k = 0; k < n; ++k) {
        if (k) text += ' ';
        text += vocab[zipf(rng)];
      }
      chat.reset();
      chat.bind_all(int64_t{v}, len * static_cast<double>(c) / static_cast<double>(chat_per_vod),
                    "user" + std::to_string(rng() % 5000), text)
          .run();
    }
    if (v % 100 == 0) {
      std::fprintf(stderr, "generated %d VODs (%.0f s)\n", v,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      batch->commit();
      batch.emplace(lib);
    }
  }
  batch->commit();
  lib.exec(
      "INSERT INTO segments_fts (segments_fts) VALUES ('optimize'); INSERT INTO chat_fts (chat_fts) VALUES "
      "('optimize');");
  lib.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The rows the full-text tables answer for the expression, read to the end or to `limit`.
double match_rows(const Library& lib, const std::string& seg_match, const std::string& chat_match,
                  std::optional<int64_t> vod, std::optional<int> limit) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto [table, match] : {std::pair{VodTable::Segments, seg_match}, std::pair{VodTable::Chat, chat_match}}) {
    if (match.empty()) continue;
    auto range = vod_row_id_range(lib, table, vod);
    std::string fts(db::fts_table_name(table));
    std::string sql = "SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?1 AND rowid BETWEEN ?2 AND ?3";
    if (limit) sql += " LIMIT " + std::to_string(*limit);
    db::Statement st = lib.prepare(sql);
    st.bind(1, match).bind(2, range.first).bind(3, range.second);
    while (st.step()) {
    }
  }
  return ms_since(t0);
}

// Every row the full-text tables answer for the expression.
double bare_match(const Library& lib, const std::string& seg_match, const std::string& chat_match,
                  std::optional<int64_t> vod) {
  return match_rows(lib, seg_match, chat_match, vod, std::nullopt);
}

// The first HITS_WANTED rows the full-text tables answer for the expression.
double limited_match(const Library& lib, const std::string& seg_match, const std::string& chat_match,
                     std::optional<int64_t> vod) {
  return match_rows(lib, seg_match, chat_match, vod, HITS_WANTED);
}

// A search by author has no full-text floor of its own: the word's rows don't say who wrote
// them. Its floor is the cheaper of the two ways to meet them with the person's messages:
// the person's ids from the authors' index beside every row of the word, or the word's rows
// each read for its author until the answer's limit.
double named_match(const Library& lib, const std::string& chat_match, const std::string& who) {
  auto t0 = std::chrono::steady_clock::now();
  db::Statement named = lib.prepare("SELECT id FROM chat WHERE author COLLATE NOCASE = ?1");
  named.bind(1, who);
  while (named.step()) {
  }
  match_rows(lib, "", chat_match, std::nullopt, std::nullopt);
  double by_index = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  db::Statement each = lib.prepare(
      "SELECT c.id FROM chat_fts f JOIN chat c ON c.id = f.rowid WHERE chat_fts MATCH ?1"
      " AND c.author COLLATE NOCASE = ?2 LIMIT " +
      std::to_string(HITS_WANTED));
  each.bind(1, chat_match).bind(2, who);
  while (each.step()) {
  }
  return std::min(by_index, ms_since(t0));
}

// The stored rows of the answer's hits, read by id with every column touched: a speech hit's
// first line and the lines after it in its VOD, a chat hit's message.
struct ContentRead {
  explicit ContentRead(const Library& lib)
      : line(lib.prepare("SELECT vod_id, start, end, text, words FROM segments WHERE id = ?1")),
        after(
            lib.prepare("SELECT id, start, end, text, words FROM segments WHERE vod_id = ?1 AND (start, id) > (?2, ?3)"
                        " ORDER BY start, id LIMIT ?4")),
        message(lib.prepare("SELECT vod_id, time, text, author, color FROM chat WHERE id = ?1")) {}
  static size_t touch(db::Statement& st) { return bench::touch_row(st.raw()); }
  double read(const Json& hits) {
    auto t0 = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (const Json& h : hits) {
      int64_t id = h["id"].get<int64_t>();
      if (h["source"].get<std::string>() == "chat") {
        message.reset();
        message.bind(1, id);
        if (message.step()) bytes += touch(message);
        continue;
      }
      line.reset();
      line.bind(1, id);
      if (!line.step()) continue;
      bytes += touch(line);
      int64_t more = h["lines"].get<int64_t>() - 1;
      if (more <= 0) continue;
      db::Row r(line);
      after.reset();
      after.bind(1, r.i64(0)).bind(2, r.f64(1)).bind(3, id).bind(4, more);
      while (after.step()) bytes += touch(after);
    }
    line.reset();
    after.reset();
    message.reset();
    if (bytes == 0 && !hits.empty()) std::abort();
    return ms_since(t0);
  }
  db::Statement line, after, message;
};

struct Class {
  std::string name;
  std::vector<double> search, bare, limited, content;
  size_t hits = 0;
  // The goal: the median at most `ratio` times the content floor's (0: no ratio goal) and
  // under `median_ms` (0: none); the goal for the p99 is the same for every class.
  double ratio = 0, median_ms = 0;
};

constexpr double GOAL_P99 = 15;
// The search of the imported lines: a typed search has to end well within a second.
constexpr double GOAL_RUNAWAY_MS = 500;

std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// The search connection and a typed search on it, as the search command runs one; between
// searches the program reads the VODs' id windows ahead (learn_windows, untimed here).
struct Searcher {
  explicit Searcher(Library lib) : connection(SearchConnection(std::move(lib))) {}
  std::string search(std::string_view q, const SearchFilter& f) {
    SearchOutcome out = run_search(connection, generation, q, f, true, &waiting);
    return search_results_text(std::get<SearchResults>(out));
  }
  void learn_windows() {
    if (!learn_search_windows(connection, waiting)) std::abort();
  }
  Guarded<SearchConnection> connection;
  std::atomic<uint64_t> generation{0};
  std::atomic<uint32_t> waiting{0};
};

// An answer's text and, read back after the timing, its value.
struct Answer {
  explicit Answer(std::string t) : text(std::move(t)), json(parse_json_value(text, RepeatedKeys::refuse)) {}
  std::string text;
  Json json;
  size_t hits() const { return json["hits"].size(); }
};

// One VOD of 200,000 imported lines, a second apart, each with "quillon" in its text and
// other words in its word list: every line is a candidate of a search for the word, and none
// is a hit. Its typed search, timed three times after an untimed one, beside the bare MATCH.
double imported_lines_search(const Options& o) {
  constexpr int LINES = 200000;
  fs::path root = o.cache / "imported-200000";
  LibraryFolders folders{root / "data", root / "storage", std::nullopt};
  if (!fs::exists(root / "complete")) {
    fs::remove_all(root);
    fs::create_directories(folders.data);
    fs::create_directories(folders.storage);
    Library lib = open_library(folders);
    lib.exec("PRAGMA synchronous = OFF");
    Transaction batch(lib);
    lib.exec(
        "INSERT INTO vods (id, platform, platform_id, url, title, status, added_at) VALUES (1, 'local', 'i', '', 'i', "
        "'done', 0)");
    lib.exec("INSERT INTO clips (title, created_at, position, whole_of) VALUES ('', 0, 0, 1)");
    auto seg = lib.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (1, ?1, ?2, ?3, ?4)");
    for (int l = 0; l < LINES; ++l) {
      double t = l;
      seg.reset();
      seg.bind_all(
             t, t + 0.8, "the quillon of line " + std::to_string(l),
             write_words_json({{"the", t, t + 0.2}, {"line", t + 0.2, t + 0.4}, {std::to_string(l), t + 0.4, t + 0.8}}))
          .run();
    }
    batch.commit();
    lib.exec("INSERT INTO segments_fts (segments_fts) VALUES ('optimize')");
    lib.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::ofstream(root / "complete") << "1\n";
  }
  Searcher searcher(open_reading_connection(folders));
  Library lib = open_reading_connection(folders);
  std::vector<double> times, bare;
  size_t hits = 0;
  for (int run = 0; run <= 3; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    std::string text = searcher.search("quillon", SearchFilter{});
    double ms = ms_since(t0);
    Answer r(std::move(text));
    double b = bare_match(lib, "\"quillon\"", "", std::nullopt);
    // A search that runs away is timed once.
    if (run == 0 && ms < 5000) continue;
    times.push_back(ms);
    bare.push_back(b);
    hits = r.hits();
    if (run == 0) break;
  }
  double m = pct(times, 0.5);
  std::printf(
      "imported lines: one VOD of %d lines holding the word in their text alone: median %.1f ms, worst %.1f ms,"
      " bare MATCH %.1f ms, %zu hits (goal < %.0f ms)\n",
      LINES, m, pct(times, 1), pct(bare, 0.5), hits, GOAL_RUNAWAY_MS);
  return pct(times, 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--vods") o.vods = std::stoi(argv[i + 1]);
    else if (a == "--lines") o.lines = std::stoi(argv[i + 1]);
    else if (a == "--chat") o.chat = std::stoll(argv[i + 1]);
    else if (a == "--runs") o.runs = std::stoi(argv[i + 1]);
    else if (a == "--cache") o.cache = argv[i + 1];
    else if (a == "--query") o.query = argv[i + 1];
    else if (a == "--only") o.only = argv[i + 1];
    else if (a == "--overlap") o.overlap = std::string(argv[i + 1]) == "1";
    else if (a == "--floors") o.floors = std::string(argv[i + 1]) != "0";
    else if (a == "--after-commits") o.after_commits = std::string(argv[i + 1]) == "1";
    else if (a == "--digest") o.digest = std::stoi(argv[i + 1]);
    else if (a == "--vod") o.vod = std::stoll(argv[i + 1]);
    else if (a == "--plain-connection") o.plain_connection = std::string(argv[i + 1]) == "1";
    else if (a == "--imported") o.imported_only = std::string(argv[i + 1]) == "1";
  }
  try {
    if (o.imported_only) return imported_lines_search(o) < GOAL_RUNAWAY_MS ? 0 : 2;
    std::string tag = std::to_string(o.vods) + "x" + std::to_string(o.lines) + "-" + std::to_string(o.chat) +
                      (o.overlap ? "-overlap" : "");
    LibraryFolders folders{o.cache / tag / "data", o.cache / tag / "storage", std::nullopt};
    fs::path done = o.cache / tag / "complete";
    auto vocab = make_vocab();
    if (!fs::exists(done)) {
      fs::remove_all(o.cache / tag);
      fs::create_directories(folders.data);
      fs::create_directories(folders.storage);
      generate(o, folders, vocab);
      std::ofstream(done) << "1\n";
    }
    // A library kept from an older build is brought to this one's schema, as the program
    // does at start; the copy of the old file that leaves is not kept.
    open_library(folders);
    for (const auto& f : fs::directory_iterator(folders.data))
      if (f.path().filename().native().starts_with("library-v")) fs::remove(f.path());
    // The search connection as the program opens it, unless asked for the
    // untuned one; the bare reads get a reading connection of their own.
    Searcher searcher(o.plain_connection ? open_library_for_reading(folders) : open_reading_connection(folders));
    auto search = [&](std::string_view q, const SearchFilter& f) { return searcher.search(q, f); };
    Library lib = open_reading_connection(folders);
    // Warm the file cache the way a running program has it, and its windows as it reads
    // them while idle after its start.
    lib.exec("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'zzzz'");
    searcher.learn_windows();

    if (o.query) {
      SearchFilter f;
      f.vod_id = o.vod;
      for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::string text = search(*o.query, f);
        double ms = ms_since(t0);
        Answer r(std::move(text));
        std::printf("%s: %zu hits%s in %.2f ms\n", o.query->c_str(), r.hits(),
                    r.json["truncated"].get<bool>() ? " (truncated)" : "", ms);
      }
      return 0;
    }
    if (o.digest > 0) {
      std::mt19937 drng(99);
      auto w = [&](size_t lo, size_t hi) { return vocab[lo + drng() % (hi - lo)]; };
      auto user = [&] { return "user" + std::to_string(drng() % 5000); };
      auto vod = [&] { return int64_t{1} + static_cast<int64_t>(drng() % o.vods); };
      for (int round = 0; round < o.digest; ++round) {
        std::vector<std::pair<std::string, SearchFilter>> qs;
        auto add = [&](std::string q, SearchFilter f = {}) { qs.emplace_back(std::move(q), std::move(f)); };
        std::string c = w(0, 20);
        add(w(20000, 40000));
        add(c.substr(0, std::max<size_t>(2, c.size() - 1)));
        add("\"" + w(50, 500) + " " + w(50, 500) + "\"");
        add(w(200, 2000) + " OR " + w(200, 2000) + " OR \"" + w(200, 2000) + "\"");
        add("\"" + w(100, 1000) + "\" from:" + user());
        add("\"" + w(0, 200) + "\"", SearchFilter{vod(), true, true, std::nullopt, std::nullopt});
        add(w(0, 100) + " " + w(0, 100));
        add(w(100, 3000) + " " + w(100, 3000));
        add(w(0, 50) + " " + w(0, 50) + " " + w(0, 50));
        add("\"" + w(0, 30) + " " + w(0, 30) + " " + w(0, 30) + "\"");
        add("\"" + w(0, 100) + " " + w(0, 100) + "\" " + w(0, 300));
        add(w(0, 200) + " -" + w(0, 50));
        add(w(100, 1000) + " -\"" + w(0, 30) + " " + w(0, 30) + "\"");
        add(w(0, 300) + " " + w(0, 300) + " within:5");
        add(w(0, 300) + " " + w(0, 300) + " within:60");
        add(w(0, 1000) + " " + w(0, 1000), SearchFilter{std::nullopt, true, true, 3.0, std::nullopt});
        add(w(0, 500) + " in:audio");
        add(w(0, 500) + " " + w(0, 500) + " in:chat");
        add(w(0, 2000) + " from:" + user());
        add(w(0, 100), SearchFilter{std::nullopt, true, true, std::nullopt, "channel" + std::to_string(drng() % 50)});
        add("(" + w(0, 200) + " OR " + w(0, 200) + ") " + w(0, 200));
        add(c.substr(0, std::max<size_t>(2, c.size() - 1)) + " " + w(0, 100));
        add("\"" + w(0, 100) + " " + c.substr(0, std::max<size_t>(2, c.size() - 1)) + "\"*");
        add(w(0, 5000) + " " + w(0, 5000) + " " + w(0, 5000),
            SearchFilter{vod(), true, true, std::nullopt, std::nullopt});
        add(w(0, 100) + " " + w(0, 100) + " -" + w(0, 100),
            SearchFilter{vod(), true, true, std::nullopt, std::nullopt});
        add(w(0, 1000) + " " + w(0, 1000) + " within:2");
        add(w(30000, vocab.size()) + " " + w(0, 50));
        for (auto& [q, f] : qs) {
          Answer r(search(q, f));
          const std::string& j = r.text;
          std::printf("%016llx %4zu%s %s\n", static_cast<unsigned long long>(fnv1a(j)), r.hits(),
                      r.json["truncated"].get<bool>() ? "+" : " ", q.c_str());
        }
      }
      return 0;
    }
    std::mt19937 rng(1);
    auto word_in = [&](size_t lo, size_t hi) { return vocab[lo + rng() % (hi - lo)]; };
    std::vector<Class> classes;
    classes.push_back(Class{"single rare word", {}, {}, {}, {}, 0, 3, 2});
    classes.push_back(Class{"common word prefix", {}, {}, {}, {}, 0, 0, 10});
    classes.push_back(Class{"two-word phrase", {}, {}, {}, {}, 0, 3, 5});
    classes.push_back(Class{"OR of three words", {}, {}, {}, {}, 0, 3, 5});
    classes.push_back(Class{"from: filter", {}, {}, {}, {}, 0, 2, 0});
    classes.push_back(Class{"one-VOD search", {}, {}, {}, {}, 0, 2, 0});
    ContentRead content(lib);
    std::optional<Library> writer;
    if (o.after_commits) writer.emplace(open_library(folders));
    std::string load_before = load_average();
    // Round 0 is untimed: the program has searched before, with the library's pages and the
    // VODs' id windows at hand.
    for (int run = 0; run <= o.runs; ++run) {
      for (auto& c : classes) {
        if (!o.only.empty() && c.name != o.only) continue;
        std::string query, seg_match, chat_match, who;
        SearchFilter filter;
        if (c.name == "single rare word") {
          std::string w = word_in(20000, std::min<size_t>(40000, vocab.size()));
          query = w;
          seg_match = chat_match = "\"" + w + "\"*";
        } else if (c.name == "common word prefix") {
          std::string w = word_in(0, 20);
          std::string p = w.substr(0, std::max<size_t>(2, w.size() - 1));
          query = p;
          seg_match = chat_match = "\"" + p + "\"*";
        } else if (c.name == "two-word phrase") {
          std::string a = word_in(50, 500), b = word_in(50, 500);
          query = "\"" + a + " " + b + "\"";
          seg_match = chat_match = "\"" + a + " " + b + "\"";
        } else if (c.name == "OR of three words") {
          std::string a = word_in(200, 2000), b = word_in(200, 2000), d = word_in(200, 2000);
          query = a + " OR " + b + " OR \"" + d + "\"";
          seg_match = chat_match = "\"" + a + "\" OR \"" + b + "\" OR \"" + d + "\"";
        } else if (c.name == "from: filter") {
          std::string w = word_in(100, 1000);
          who = "user" + std::to_string(rng() % 5000);
          query = "\"" + w + "\" from:" + who;
          seg_match = "";  // no channel is named so: the transcript side finds no VOD
          chat_match = "\"" + w + "\"";
        } else {
          std::string w = word_in(0, 200);
          query = "\"" + w + "\"";
          filter.vod_id = 1 + static_cast<int64_t>(rng() % o.vods);
          seg_match = chat_match = "\"" + w + "\"";
        }
        if (writer) writer->exec("UPDATE vods SET progress = 1 - progress WHERE id = 1");
        auto t0 = std::chrono::steady_clock::now();
        std::string text = search(query, filter);
        double ms = ms_since(t0);
        searcher.learn_windows();
        Answer r(std::move(text));
        const Json& error = r.json["query"]["error"];
        if (!error.is_null()) std::fprintf(stderr, "%s: %s\n", query.c_str(), error.get<std::string>().c_str());
        double bare = 0, limited = 0, read = 0;
        if (o.floors) {
          bare = bare_match(lib, seg_match, chat_match, filter.vod_id);
          limited = who.empty() ? limited_match(lib, seg_match, chat_match, filter.vod_id)
                                : named_match(lib, chat_match, who);
          read = content.read(r.json["hits"]);
        }
        if (run == 0) continue;
        c.search.push_back(ms);
        c.hits += r.hits();
        c.bare.push_back(bare);
        c.limited.push_back(limited);
        c.content.push_back(limited + read);
      }
    }
    std::printf("library: %d VODs x %d lines, %lld chat lines; %d queries per class through the search command%s%s\n",
                o.vods, o.lines, static_cast<long long>(o.chat), o.runs,
                o.plain_connection ? "; plain read-only connection" : "; the program's search connection",
                o.after_commits ? "; each just after another connection's commit" : "");
    std::printf("load average: %s before, %s after\n", load_before.c_str(), load_average().c_str());
    std::printf("%-20s %9s %9s %9s %10s %10s %10s %8s %8s %9s\n", "class", "median ms", "p95 ms", "p99 ms", "bare ms",
                "limited ms", "content ms", "ratio", "goal", "hits/query");
    std::vector<std::string> misses;
    for (const auto& c : classes) {
      if (c.search.empty()) continue;
      double m = pct(c.search, 0.5), p99 = pct(c.search, 0.99), floor = pct(c.content, 0.5);
      double ratio = floor > 0 ? m / floor : 0.0;
      std::string goal = c.ratio > 0 ? "<= " + std::to_string(int(c.ratio)) + "x" : "-";
      std::printf("%-20s %9.2f %9.2f %9.2f %10.2f %10.2f %10.2f %7.2fx %8s %9.1f\n", c.name.c_str(), m,
                  pct(c.search, 0.95), p99, pct(c.bare, 0.5), pct(c.limited, 0.5), floor, ratio, goal.c_str(),
                  static_cast<double>(c.hits) / o.runs);
      if (c.ratio > 0 && !(ratio <= c.ratio)) misses.push_back(c.name + " ratio");
      if (c.median_ms > 0 && !(m < c.median_ms)) misses.push_back(c.name + " median");
      if (!(p99 < GOAL_P99)) misses.push_back(c.name + " p99");
    }
    if (o.runs < 200) misses.push_back("fewer than 200 runs per class");
    if (o.only.empty()) {
      double runaway = imported_lines_search(o);
      if (!(runaway < GOAL_RUNAWAY_MS)) misses.push_back("imported lines search");
    }
    std::printf(
        "goals (medians: rare word <= 3x content and < 2 ms, phrase and OR <= 3x and < 5 ms, prefix < 10 ms, "
        "from: and one VOD <= 2x; p99 < %.0f ms; imported lines < %.0f ms): %s",
        GOAL_P99, GOAL_RUNAWAY_MS, misses.empty() ? "met" : "missed:");
    for (size_t i = 0; i < misses.size(); ++i) std::printf("%s %s", i ? "," : "", misses[i].c_str());
    std::printf("\n");
    return misses.empty() ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "search_speed: %s\n", e.what());
    return 1;
  }
  return 0;
}
