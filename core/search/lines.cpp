#include "core/search/lines_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json.h"
#include "core/rows/messages.h"
#include "core/search/fold.h"
#include "core/search/search.h"

namespace larkspool {

namespace {
bool any_letter_or_digit(std::string_view text) {
  size_t i = 0;
  while (i < text.size())
    if (is_letter_or_digit(next_char(text, i))) return true;
  return false;
}
}  // namespace

SearchLine::SearchLine(int64_t id_, std::string text_, std::string json, double s, double e)
    : id(id_), start(s), end(e), has_letters(any_letter_or_digit(text_)), text(std::move(text_)),
      words_json(std::move(json)) {}

SearchLine::SearchLine(int64_t id_, std::string_view text_, double s, double e)
    : id(id_), start(s), end(e), has_letters(any_letter_or_digit(text_)) {}

db::Statement& LineStatements::kept(std::optional<db::Statement>& slot, std::string_view sql) {
  if (!slot) slot.emplace(lib_.prepare_kept(sql));
  return *slot;
}

db::Statement& LineStatements::text_and_words() {
  return kept(text_and_words_, "SELECT text, words FROM segments WHERE id = ?1");
}

void LineStatements::take(LineWindow& w, double hi) {
  db::Row row(*open_);
  while (on_row_) {
    double start = row.f64(1);
    if (!(start <= hi)) return;
    w.lines.emplace_back(row.i64(0), row.text(3), row.text(4), start, row.f64(2));
    on_row_ = open_->step();
  }
}

void LineStatements::fresh(LineWindow& w, double lo, double hi, std::optional<int64_t> candidate) {
  // Bounded: most windows are read once and never extended, and a statement left open reads
  // the row after them too.
  db::Statement& q =
      kept(fresh_,
           "SELECT id, start, end, text, CASE WHEN id = ?4 THEN words END FROM segments\n"
           "WHERE vod_id = ?1 AND start <= ?3 AND start >= coalesce("
           "(SELECT start FROM segments WHERE vod_id = ?1 AND start <= ?2 ORDER BY start DESC LIMIT 1), ?2)\n"
           "ORDER BY start, id");
  if (open_) open_->reset();
  open_ = nullptr;
  w.reading = 0;
  q.reset();
  q.bind(1, w.vod_id).bind(2, lo).bind(3, hi).bind(4, candidate);
  db::Row row(q);
  while (q.step()) {
    if (std::optional<std::string_view> words = row.opt_view(4))
      w.lines.emplace_back(row.i64(0), row.text(3), std::string(*words), row.f64(1), row.f64(2));
    else
      w.lines.emplace_back(row.i64(0), row.view(3), row.f64(1), row.f64(2));
  }
  q.reset();
}

void LineStatements::more(LineWindow& w, double hi) {
  if (w.reading != reading_ || !open_) {
    db::Statement& q = kept(more_,
                            "SELECT id, start, end, text, words FROM segments\n"
                            "WHERE vod_id = ?1 AND (start, id) > (?2, ?3) ORDER BY start, id");
    if (open_) open_->reset();
    q.reset();
    q.bind(1, w.vod_id).bind(2, w.lines.back().start).bind(3, w.lines.back().id);
    open_ = &q;
    reading_ = w.reading = ++reads_;
    on_row_ = hi == hi && q.step();
  }
  take(w, hi);
}

std::string up_to_last_sql(std::optional<LastVod> last, std::string_view alias) {
  if (!last) return "";
  std::string a(alias), p = std::to_string(last->position);
  return " AND (" + a + ".position < " + p + " OR (" + a + ".position = " + p + " AND " + a +
         ".vod_id >= " + std::to_string(last->vod_id) + "))";
}

namespace {
// Equality under SQLite's NOCASE: ASCII letters folded, the bytes compared up to the shorter
// length (stopping at a NUL of the first), then the lengths.
bool nocase_equal(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size()), i = 0;
  for (; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == 0) break;
    if (ascii_lower(char(x)) != ascii_lower(char(y))) return false;
  }
  if (i < n && b[i] != 0) return false;
  return a.size() == b.size();
}
}  // namespace

std::vector<std::pair<int64_t, int64_t>> search_vod_order(const Library& lib, VodRanges& ranges,
                                                          std::optional<int64_t> vod,
                                                          const std::vector<std::string>& channels,
                                                          std::optional<LastVod> last) {
  std::vector<std::pair<int64_t, int64_t>> out;
  const std::vector<OrderedVod>& listed = ranges.order(lib);
  if (!vod) out.reserve(listed.size());
  for (const OrderedVod& o : listed) {
    // The order runs by place, then newer ids first: every VOD after the last one is past it.
    if (!up_to_last(o.position, o.vod_id, last)) break;
    if (vod && o.vod_id != *vod) continue;
    if (!channels.empty()) {
      bool named = false;
      for (const auto& c : channels) named = named || (o.channel && nocase_equal(*o.channel, c));
      if (!named) continue;
    }
    out.emplace_back(o.vod_id, o.position);
  }
  return out;
}

std::string fts_phrases(const std::vector<std::vector<std::string>>& words, std::string_view joiner,
                        const std::vector<bool>& prefixes) {
  std::string out;
  for (size_t t = 0; t < words.size(); ++t) {
    if (words[t].empty()) continue;
    if (!out.empty()) out += joiner;
    out += '"';
    for (size_t k = 0; k < words[t].size(); ++k) {
      if (k) out += ' ';
      out += words[t][k];
    }
    out += '"';
    if (t < prefixes.size() && prefixes[t]) out += '*';
  }
  return out;
}

namespace {
// "SELECT rowid FROM {fts} WHERE {fts} MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
std::string matching_rowids_sql(VodTable table) {
  std::string fts(db::fts_table_name(table));
  return "SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?1 AND rowid BETWEEN ?2 AND ?3";
}

// The range of a search of the whole library.
constexpr std::pair<int64_t, int64_t> whole_table{std::numeric_limits<int64_t>::min(),
                                                  std::numeric_limits<int64_t>::max()};
}  // namespace

bool is_one_phrase(std::string_view match) {
  size_t i = match.starts_with('^') ? 1 : 0;
  if (i >= match.size() || match[i] != '"') return false;
  // A quote inside the phrase is doubled.
  for (++i; i < match.size(); ++i)
    if (match[i] == '"') {
      if (i + 1 < match.size() && match[i + 1] == '"') ++i;
      else break;
    }
  if (i >= match.size()) return false;
  ++i;
  if (i < match.size() && match[i] == '*') ++i;
  return i == match.size();
}

std::vector<int64_t> match_rowids(const Library& lib, VodRanges& ranges, VodTable table, const std::string& match,
                                  std::pair<int64_t, int64_t> range) {
  if (const std::vector<int64_t>* kept = ranges.matched(table, match, range)) return *kept;
  // The rows are many, and a step of SQLite for each would cost a third of reading them.
  const std::string fts(db::fts_table_name(table));
  std::vector<int64_t> ids;  // outlives the statement it is bound to
  // Over the whole table a phrase's rows are walked by the table itself, at a fraction of
  // a step each; a narrower range is left to the MATCH, which seeks to it.
  bool walked = false;
  if (range == whole_table && is_one_phrase(match)) {
    db::Statement st = lib.prepare_kept("SELECT matched_rowids_into(" + fts + ", ?2) FROM " + fts + " WHERE " + fts +
                                        " MATCH ?1 LIMIT 1");
    st.bind(1, match).bind_ints_into(2, ids);
    walked = !st.step() || db::Row(st).i64(0) == 1;
    st.reset();
  }
  if (!walked) {
    db::Statement st = lib.prepare_kept("SELECT ints_into(?4, rowid) FROM " + fts + " WHERE " + fts +
                                        " MATCH ?1 AND rowid BETWEEN ?2 AND ?3");
    st.bind(1, match).bind(2, range.first).bind(3, range.second).bind_ints_into(4, ids);
    st.step();
    st.reset();
  }
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  ranges.keep_matched(table, match, range, ids);
  return ids;
}

namespace {
// The one statement reads every matching row of the library from its table (a page of its
// own, as a rule) and sorts them: about ten microseconds a row. A VOD read by itself costs
// about a hundred when its id window has to be read, next to nothing when it is kept, and a
// sparse word may need every VOD read.
int64_t by_vod_rows(size_t unknown_windows) { return std::max<int64_t>(1, 10 * static_cast<int64_t>(unknown_windows)); }
}  // namespace

bool read_by_vod(size_t rows, size_t vods, size_t unknown_windows) {
  return vods >= 2 && static_cast<int64_t>(rows) >= by_vod_rows(unknown_windows);
}

bool matches_enough_to_read_by_vod(const Library& lib, VodRanges& ranges, VodTable table, const std::string& match,
                                   std::pair<int64_t, int64_t> range, size_t vods, size_t unknown_windows) {
  if (vods < 2) return false;
  int64_t n = by_vod_rows(unknown_windows);
  if (const std::vector<int64_t>* kept = ranges.matched(table, match, range))
    return static_cast<int64_t>(kept->size()) >= n;
  // With every window known one row is enough, and then every row is read: they are read at
  // once, and kept for the caller.
  if (n == 1) return !match_rowids(lib, ranges, table, match, range).empty();
  // The first few are read, and kept when they are all: a side may then read its rows by id.
  const int64_t few = std::min<int64_t>(n, HITS_WANTED);
  {
    db::Statement st = lib.prepare_kept(matching_rowids_sql(table) + " LIMIT ?4");
    st.bind(1, match).bind(2, range.first).bind(3, range.second).bind(4, few);
    db::Row row(st);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(row.i64(0));
    if (static_cast<int64_t>(ids.size()) < few) {
      if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
      ranges.keep_matched(table, match, range, std::move(ids));
      return false;
    }
    if (few == n) return true;
  }
  db::Statement st = lib.prepare_kept("SELECT count(*) FROM (" + matching_rowids_sql(table) + " LIMIT ?4)");
  st.bind(1, match).bind(2, range.first).bind(3, range.second).bind(4, n);
  st.step();
  return db::Row(st).i64(0) >= n;
}

const std::vector<int64_t>* few_matched_ids(const VodRanges& ranges, VodTable table, const std::string& match,
                                            std::pair<int64_t, int64_t> range) {
  const std::vector<int64_t>* kept = ranges.matched(table, match, range);
  return kept && kept->size() <= HITS_WANTED ? kept : nullptr;
}

std::pair<const int64_t*, const int64_t*> ids_within(const std::vector<int64_t>& ids,
                                                     std::pair<int64_t, int64_t> range) {
  auto a = std::lower_bound(ids.begin(), ids.end(), range.first);
  auto b = std::upper_bound(a, ids.end(), range.second);
  return {ids.data() + (a - ids.begin()), ids.data() + (b - ids.begin())};
}

namespace {
constexpr size_t SCAN_VODS_AT_MOST = 16;

constexpr size_t SCAN_ROWS_WANTED = HITS_WANTED;
}  // namespace

bool PrefixScan::worth_it() const {
  if (vods_ == 0) return true;
  if (rows_ == 0 || vods_ >= SCAN_VODS_AT_MOST) return false;
  // VODs still to read at the rate so far.
  size_t rate = rows_ / vods_;
  return rate > 0 && vods_ + (SCAN_ROWS_WANTED + rate - 1) / rate <= SCAN_VODS_AT_MOST;
}

bool has_token_with_prefix(const db::FtsTokenizer& tok, std::string_view text, std::string_view prefix) {
  if (!is_ascii(text)) {
    for (const auto& t : tok.tokens(text))
      if (t.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && !alnum(text[i])) ++i;
    size_t start = i;
    while (i < n && alnum(text[i])) ++i;
    if (i - start < prefix.size() || i == start) continue;
    bool same = true;
    for (size_t k = 0; k < prefix.size() && same; ++k) {
      same = ascii_lower(text[start + k]) == prefix[k];
    }
    if (same) return true;
  }
  return false;
}

void word_tokens(std::string_view word, uint32_t index, std::vector<LineToken>& out) {
  auto take = [&](std::string&& token) { out.push_back(LineToken{std::move(token), index}); };
  if (is_ascii(word)) each_folded_ascii_word(word, take);
  else
    for (auto& f : fold_text(word)) take(std::move(f));
}

void load_line_words(SearchLine& line, LineStatements& st) {
  if (line.loaded) return;
  if (!line.words_json) {
    db::Statement& q = st.text_and_words();
    q.reset();
    q.bind(1, line.id);
    if (!q.step()) {
      q.reset();
      throw Error(std::string(rows_texts::no_rows));
    }
    db::Row r(q);
    line.text = r.text(0);
    line.words_json = r.text(1);
    q.reset();
  }
  line.words = read_words_json(*line.words_json);
  if (line.words.empty()) {
    size_t i = 0, begin = 0;
    auto piece = [&](size_t a, size_t b) {
      if (b > a) line.words.push_back(Word{line.text.substr(a, b - a), line.start, line.end});
    };
    while (i < line.text.size()) {
      size_t at = i;
      char32_t c = next_char(line.text, i);
      if (is_white_space(c)) {
        piece(begin, at);
        begin = i;
      }
    }
    piece(begin, line.text.size());
  }
  line.tokens.reserve(line.words.size());
  for (size_t k = 0; k < line.words.size(); ++k) word_tokens(line.words[k].text, static_cast<uint32_t>(k), line.tokens);
  line.loaded = true;
  line.text = std::string();
  line.words_json.reset();
}

void extend_line_window(LineWindow& w, LineStatements& st, double lo, double hi, std::optional<int64_t> candidate) {
  if (!w.lines.empty() && lo <= w.loaded_to) {
    if (hi <= w.loaded_to) return;
    st.more(w, hi);
  } else {
    w.lines.clear();
    w.watermark = 0;
    st.fresh(w, lo, hi, candidate);
  }
  if (!(hi <= w.loaded_to) && hi == hi) w.loaded_to = std::max(w.loaded_to, hi);
}

std::pair<size_t, size_t> lines_overlapping(const std::vector<SearchLine>& lines, double lo, double hi) {
  auto first = std::partition_point(lines.begin(), lines.end(), [&](const SearchLine& l) { return l.end < lo; });
  auto last = std::partition_point(first, lines.end(), [&](const SearchLine& l) { return l.start <= hi; });
  return {static_cast<size_t>(first - lines.begin()), static_cast<size_t>(last - lines.begin())};
}

void load_window_words(LineWindow& w, LineStatements& st, double lo, double hi) {
  auto [a, b] = lines_overlapping(w.lines, lo, hi);
  size_t from = std::max(w.watermark, a);
  size_t to = std::max(b, from);
  for (size_t i = from; i < to; ++i) load_line_words(w.lines[i], st);
  if (w.watermark >= a) w.watermark = std::max(w.watermark, b);
}

std::vector<FoldedPiece> fold_pieces(const std::vector<std::string>& texts) {
  std::vector<FoldedPiece> words;
  words.reserve(texts.size());
  for (size_t t = 0; t < texts.size(); ++t) {
    // Most pieces are ASCII: their words go straight in, without a list of their own.
    if (is_ascii(texts[t]))
      each_folded_ascii_word(texts[t], [&](std::string&& f) { words.push_back({std::move(f), t}); });
    else
      for (auto& f : fold_text(texts[t])) words.push_back({std::move(f), t});
  }
  return words;
}

std::vector<std::pair<size_t, size_t>> phrase_spans(const std::vector<FoldedPiece>& words,
                                                    const std::vector<std::string>& phrase, bool prefix) {
  std::vector<std::pair<size_t, size_t>> out;
  if (phrase.empty() || words.empty()) return out;
  size_t n = phrase.size();
  size_t i = 0;
  while (i + n <= words.size()) {
    bool ok = true;
    for (size_t k = 0; k < n && ok; ++k) {
      const std::string& w = words[i + k].word;
      if (prefix && k + 1 == n) ok = w.compare(0, phrase[k].size(), phrase[k]) == 0;
      else ok = w == phrase[k];
    }
    if (ok) {
      out.emplace_back(words[i].piece, words[i + n - 1].piece);
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace larkspool
