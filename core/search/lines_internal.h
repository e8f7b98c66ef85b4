#pragma once
// What the transcript and chat searches stand on: the VODs in library order, full-text
// reads, transcript lines held per VOD in windows of time, and phrase matching over runs of
// texts. Inside the search only (and its tests).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/fts_tokenizer.h"
#include "core/db/library.h"
#include "core/db/row.h"
#include "core/rows/vod_tables.h"
#include "core/rows/words.h"
#include "core/search/search.h"
#include "core/search/vod_ranges.h"

namespace larkspool {

// A folded piece of a line's word, with the index of that word.
struct LineToken {
  std::string text;
  uint32_t word = 0;
};

struct SearchLine {
  SearchLine(int64_t id, std::string text, std::string words_json, double start, double end);
  // A line whose text and words are read by its id when it is loaded: most lines of a window
  // only bound it, and their words are the bulk of a row.
  SearchLine(int64_t id, std::string_view text, double start, double end);
  int64_t id;
  double start;
  double end;
  bool has_letters;
  bool loaded = false;
  std::string text;                       // until loaded
  std::optional<std::string> words_json;  // until loaded; none: read with the text by id
  std::vector<Word> words;
  std::vector<LineToken> tokens;
};

struct LineWindow {
  std::vector<SearchLine> lines;
  int64_t vod_id = 0;
  int64_t position = 0;
  double loaded_to = -1.7976931348623157e308;
  size_t watermark = 0;
  uint64_t reading = 0;  // the LineStatements read left open on its next line; 0 for none
};

// The statements the line window reuses, taken from the connection's kept ones on first use.
// A window that is extended is read on by one statement left open on the VOD's next line:
// each later extension steps on from there rather than asking again, with the same rows as a
// new statement from its last line would give.
class LineStatements {
public:
  explicit LineStatements(const Library& lib) : lib_(lib) {}
  // ?1 a line's id: its text and words.
  db::Statement& text_and_words();
  // The window's lines from the first one starting at or before `lo` (else from `lo`) up to
  // those starting at `hi`; only the candidate's words come with it, the others' are read
  // when loaded.
  void fresh(LineWindow& w, double lo, double hi, std::optional<int64_t> candidate);
  // Its lines after its last one, up to those starting at `hi`.
  void more(LineWindow& w, double hi);

private:
  db::Statement& kept(std::optional<db::Statement>& slot, std::string_view sql);
  void take(LineWindow& w, double hi);

  const Library& lib_;
  std::optional<db::Statement> text_and_words_, more_, fresh_;
  db::Statement* open_ = nullptr;  // the statement reading the window `reading_`
  bool on_row_ = false;            // it stands on a line not taken yet
  uint64_t reading_ = 0, reads_ = 0;
};

// The last VOD a search reads, in library order (places ascending, then newer ids first).
struct LastVod {
  int64_t position = 0;
  int64_t vod_id = 0;
};
// The SQL condition " AND ..." keeping the VODs up to `last` by the vod_order columns of
// `alias`; empty without one.
std::string up_to_last_sql(std::optional<LastVod> last, std::string_view alias);
// The same, for one VOD at its place.
inline bool up_to_last(int64_t position, int64_t vod_id, std::optional<LastVod> last) {
  return !last || position < last->position || (position == last->position && vod_id >= last->vod_id);
}

// (vod_id, position) in library order, narrowed by the VOD filter and channel names, up to
// `last`.
std::vector<std::pair<int64_t, int64_t>> search_vod_order(const Library& lib, VodRanges& ranges,
                                                          std::optional<int64_t> vod,
                                                          const std::vector<std::string>& channels,
                                                          std::optional<LastVod> last = std::nullopt);

// Full-text MATCH text of phrases: each list of words in double quotes ("w1 w2"), with "*"
// after it where its prefix flag is set, joined by `joiner` (" OR ", " AND "). Lists without
// words are left out, so the text is empty when none has any.
std::string fts_phrases(const std::vector<std::vector<std::string>>& words, std::string_view joiner,
                        const std::vector<bool>& prefixes = {});

// Whether a MATCH text is one phrase: "words" (a quote inside doubled), perhaps with "^"
// before it or "*" after it.
bool is_one_phrase(std::string_view match);
// Row ids the full-text table answers for the MATCH text within the range, ascending.
std::vector<int64_t> match_rowids(const Library& lib, VodRanges& ranges, VodTable table, const std::string& match,
                                  std::pair<int64_t, int64_t> range);
// Whether so many rows match that reading the VODs one by one in library order beats
// sorting all of them, when `unknown_windows` of the VODs have no id window kept.
bool read_by_vod(size_t rows, size_t vods, size_t unknown_windows);
// Whether `rows` read VOD by VOD may stop before the last of them: past the hits wanted, or
// at a place known to end the answer or a last VOD to read. Where every one is read either
// way, reading them by id reads the same rows without a look at each VOD of the library.
inline bool by_vod_may_stop_early(size_t rows, bool place_to_stop) { return rows > HITS_WANTED || place_to_stop; }
// Whether the MATCH text answers enough rows for read_by_vod (reads at most that many ids).
// When it answers fewer rows than that and than HITS_WANTED, they are all of its rows, and
// kept as match_rowids keeps them.
bool matches_enough_to_read_by_vod(const Library& lib, VodRanges& ranges, VodTable table, const std::string& match,
                                   std::pair<int64_t, int64_t> range, size_t vods, size_t unknown_windows);
// The ids the MATCH text answers within the range, when this search has read all of them
// (all of the VODs it reads up to, for ids kept so: see VodRanges) and they are few enough
// (at most HITS_WANTED) to read their rows one by one: many cost more read so than stepped
// through by one statement. None otherwise.
const std::vector<int64_t>* few_matched_ids(const VodRanges& ranges, VodTable table, const std::string& match,
                                            std::pair<int64_t, int64_t> range);
// The ids of `ids` (ascending) that lie in the range.
std::pair<const int64_t*, const int64_t*> ids_within(const std::vector<int64_t>& ids,
                                                     std::pair<int64_t, int64_t> range);

// Reading one VOD's matching rows by id: the ids of `ids` (ascending) in the VOD's id window
// (a wider window reads more ids, never other rows), each row read through `get` (?1 the id, column 0 its VOD; a row of
// another VOD is skipped) and made into a record by make(id, row), which may leave it out. The records (with `id` and
// `time`) come ordered by time, then id.
template <class T, class Make>
std::vector<T> vod_rows_by_id(const std::vector<int64_t>& ids, std::pair<int64_t, int64_t> window, int64_t vod,
                              db::Statement& get, Make&& make) {
  std::vector<T> rows;
  auto [a, b] = ids_within(ids, window);
  db::Row row(get);
  for (const int64_t* i = a; i != b; ++i) {
    get.reset();
    get.bind(1, *i);
    if (!get.step() || row.i64(0) != vod) continue;
    if (std::optional<T> r = make(*i, row)) rows.push_back(std::move(*r));
  }
  get.reset();
  std::sort(rows.begin(), rows.end(),
            [](const T& x, const T& y) { return x.time < y.time || (!(y.time < x.time) && x.id < y.id); });
  return rows;
}

// A lone prefix is looked for line by line in the first VODs in library order before the
// full-text index is asked: the index merges every matching word's rows of the whole library
// first, while a common prefix fills the hits within a VOD or two. `worth_it` is the density
// check: reading goes on only while the rows found so far promise the hits within a few more
// VODs.
class PrefixScan {
public:
  bool worth_it() const;
  void note(size_t rows) {
    ++vods_;
    rows_ += rows;
  }
  // A VOD is given up on (and read from the index with the rest) once its first rows hold
  // the prefix nowhere: a sparse prefix would have every row of the VOD read for nothing.
  static bool sparse(size_t read, size_t matched) { return read >= 256 && matched == 0; }

private:
  size_t vods_ = 0, rows_ = 0;
};

// The rows a two-word phrase "first second" can be found from, ascending: the rows with both
// words, and where the phrase runs across lines, each line beginning with the second word
// together with the line before it (lines without words of the index passed over) when that
// one has the first. The ids of each word's rows are ascending.
std::vector<int64_t> two_word_phrase_rows(const Library& lib, VodRanges& ranges, const std::vector<int64_t>& first_ids,
                                          const std::vector<int64_t>& second_ids, const std::string& second,
                                          std::pair<int64_t, int64_t> range);

// Whether one of the index's tokens of the text (ASCII runs of letters and digits
// lower-cased, as the tables' tokenizer makes them; else the tokenizer's own) begins with
// `prefix`: the rows a MATCH of the prefix answers.
bool has_token_with_prefix(const db::FtsTokenizer& tok, std::string_view text, std::string_view prefix);

// Tokens of one word: ASCII runs of letters and digits lower-cased, else the folded words.
void word_tokens(std::string_view word, uint32_t index, std::vector<LineToken>& out);

void load_line_words(SearchLine& line, LineStatements& st);
// The candidate, when there is one, is the line the window is read for: its words come at once.
void extend_line_window(LineWindow& w, LineStatements& st, double lo, double hi,
                        std::optional<int64_t> candidate = std::nullopt);
void load_window_words(LineWindow& w, LineStatements& st, double lo, double hi);
// Lines overlapping [lo, hi]: indices [first, last).
std::pair<size_t, size_t> lines_overlapping(const std::vector<SearchLine>& lines, double lo, double hi);

// The folded words of a message's pieces, each with the piece it came from: folded once for
// every term looked for in them.
struct FoldedPiece {
  std::string word;
  size_t piece = 0;
};
std::vector<FoldedPiece> fold_pieces(const std::vector<std::string>& texts);
// The (first, last) pieces of each run of the words that spells the phrase.
std::vector<std::pair<size_t, size_t>> phrase_spans(const std::vector<FoldedPiece>& words,
                                                    const std::vector<std::string>& phrase, bool prefix);

}  // namespace larkspool
