#pragma once
// What the transcript and chat searches stand on: the VODs in library order, transcript
// lines held per VOD in windows of time, and phrase matching over runs of texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

struct sqlite3;

namespace larkspool {

struct SearchWord {
  std::string text;
  double start = 0;
  double end = 0;
  bool operator==(const SearchWord&) const = default;
};

// A folded piece of a line's word, with the index of that word.
struct LineToken {
  std::string text;
  uint32_t word = 0;
};

struct SearchLine {
  SearchLine(int64_t id, std::string text, std::optional<std::string> words_json, double start,
             double end);
  int64_t id;
  double start;
  double end;
  bool has_letters;
  bool loaded = false;
  std::string text;                       // until loaded
  std::optional<std::string> words_json;  // until loaded
  std::vector<SearchWord> words;
  std::vector<LineToken> tokens;
};

// The statements the line window reuses, prepared on first use.
class LineStatements {
public:
  explicit LineStatements(sqlite3* db) : db_(db) {}
  sqlite3* db() const { return db_; }
  db::Statement& words();
  db::Statement& more();
  db::Statement& fresh();

private:
  sqlite3* db_;
  std::optional<db::Statement> words_, more_, fresh_;
};

struct LineWindow {
  std::vector<SearchLine> lines;
  int64_t vod_id = 0;
  int64_t position = 0;
  double loaded_to = -1.7976931348623157e308;
  size_t watermark = 0;
};

// (vod_id, position) in library order, narrowed by the VOD filter and channel names.
std::vector<std::pair<int64_t, int64_t>> search_vod_order(sqlite3* db, std::optional<int64_t> vod,
                                                          const std::vector<std::string>& channels);

// Smallest and largest row id of the VOD in the table; the whole range without a VOD.
enum class RowTable { Segments, Chat };
std::pair<int64_t, int64_t> vod_row_id_range(sqlite3* db, RowTable table, std::optional<int64_t> vod);

// Row ids the full-text table answers for the MATCH text within the range, ascending.
std::vector<int64_t> match_rowids(sqlite3* db, RowTable table, const std::string& match,
                                  std::pair<int64_t, int64_t> range);
// Whether so many rows match that reading the VODs one by one in library order beats
// sorting all of them.
bool read_by_vod(size_t rows, size_t vods);
// Whether the MATCH text answers enough rows for read_by_vod (reads at most that many ids).
bool matches_enough_to_read_by_vod(sqlite3* db, RowTable table, const std::string& match,
                                   std::pair<int64_t, int64_t> range, size_t vods);
// The ids of `ids` (ascending) that lie in the range.
std::pair<const int64_t*, const int64_t*> ids_within(const std::vector<int64_t>& ids,
                                                     std::pair<int64_t, int64_t> range);

std::vector<SearchWord> read_search_words(std::string_view json);
// Tokens of one word: ASCII runs of letters and digits lower-cased, else the folded words.
void word_tokens(std::string_view word, uint32_t index, std::vector<LineToken>& out);

void load_line_words(SearchLine& line, LineStatements& st);
void extend_line_window(LineWindow& w, LineStatements& st, double lo, double hi);
void load_window_words(LineWindow& w, LineStatements& st, double lo, double hi);
// Lines overlapping [lo, hi]: indices [first, last).
std::pair<size_t, size_t> lines_overlapping(const std::vector<SearchLine>& lines, double lo, double hi);

std::vector<std::pair<size_t, size_t>> phrase_spans(const std::vector<std::string>& texts,
                                                    const std::vector<std::string>& phrase,
                                                    bool prefix);

}  // namespace larkspool
