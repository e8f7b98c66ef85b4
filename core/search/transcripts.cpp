// The transcript side of a search: the rarest indexed word drives the full-text query, and
// every candidate line is confirmed on its stored words inside the proximity window.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/db/fts_tokenizer.h"
#include "core/search/first_places.h"
#include "core/search/index_tokens.h"
#include "core/search/search_internal.h"

namespace larkspool {

namespace {

constexpr double WINDOW_TOLERANCE = 0.000000001;
constexpr int CHOICE_BUDGET = 10000;

std::string match_text(const std::string& word, bool prefix) { return "\"" + word + "\"" + (prefix ? "*" : ""); }
std::string word_key(const std::string& word, bool prefix) { return prefix ? word + "*" : word; }

bool token_matches(const std::string& token, const std::string& word, bool prefix) {
  if (prefix) return token.size() >= word.size() && token.compare(0, word.size(), word) == 0;
  return token == word;
}

// A term's words as the index holds them.
struct IndexedTerm {
  std::vector<std::string> keys;
  std::vector<std::string> words;
  std::vector<bool> prefix;
  std::vector<size_t> fold_index;  // the folded word each index word came from
  size_t fold_count = 0;
};

struct RunToken {
  size_t line;  // index into the window's lines
  size_t token;
};

struct Occurrence {
  size_t first, end;   // positions in the run
  double start, stop;  // span
};

struct Chosen {
  double latest = 0;
  std::vector<const Occurrence*> picks;  // per term
};

struct LineContent {
  std::string_view text, words;
};

HitLine hit_line(const SearchLine& line) {
  HitLine out{line.id, {}};
  out.words.reserve(line.words.size());
  for (const Word& w : line.words) out.words.push_back(w.text);
  return out;
}

struct Candidate {
  RawHit hit;
  std::vector<std::pair<int64_t, uint32_t>> used;
};

struct PairHash {
  template <class A, class B>
  size_t operator()(const std::pair<A, B>& p) const {
    return std::hash<A>()(p.first) * 1000003u ^ std::hash<B>()(p.second);
  }
};

bool less_total(double a, double b) {
  // Total order of doubles: NaN after everything, -0 before +0.
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  if (a == b) return std::signbit(a) && !std::signbit(b);
  return a < b;
}

class TranscriptSearch {
public:
  TranscriptSearch(const Library& lib, VodRanges& ranges, const Alternative& alt, std::optional<int64_t> vod,
                   double window, std::optional<LastVod> last, std::optional<HitPlace> through)
      : lib_(lib),
        ranges_(ranges),
        alt_(alt),
        vod_(vod),
        window_(window),
        last_(last),
        through_(through),
        lines_(lib) {}

  std::vector<RawHit> run() {
    order_ = search_vod_order(lib_, ranges_, vod_, alt_.from, last_);
    if (order_.empty()) return {};
    // The whole library's places are kept across searches; only a narrowed order has its own.
    if (vod_ || !alt_.from.empty()) {
      narrowed_places_.emplace();
      narrowed_places_->reserve(order_.size());
      for (auto& [v, p] : order_) (*narrowed_places_)[v] = p;
    }
    if (alt_.terms.empty()) {
      list_lines();
      return std::move(out_);
    }
    const db::FtsTokenizer& tok = ranges_.tokenizer(lib_);
    for (const auto& t : alt_.terms) terms_.push_back(index_term(tok, t));
    for (const auto& t : alt_.not_terms) nots_.push_back(&t);
    if (!choose_driver()) return {};
    rowid_sets();
    for (const auto& t : terms_)
      for (const auto& key : t.keys)
        if (key != drive_key_) required_.push_back(&sets_.at(key));
    shadow_check_ = !required_.empty();
    std::unordered_map<std::string, size_t> places;
    for (const auto& t : terms_) {
      auto& keys = term_keys_.emplace_back();
      for (const auto& key : t.keys) {
        if (key == drive_key_) {
          keys.push_back(DRIVER);
          continue;
        }
        auto [it, fresh] = places.emplace(key, key_sets_.size());
        if (fresh) key_sets_.push_back(&sets_.at(key));
        keys.push_back(it->second);
      }
    }
    alone_words_ = alt_.terms.size() == 1 && alt_.terms[0].words.size() == 1 && nots_.empty();
    candidates();
    return std::move(out_);
  }

private:
  IndexedTerm index_term(const db::FtsTokenizer& tok, const SearchTerm& t) {
    IndexedTerm it;
    it.fold_count = t.words.size();
    auto per_word = term_index_words(tok, t);
    for (size_t k = 0; k < per_word.size(); ++k)
      for (size_t j = 0; j < per_word[k].size(); ++j) {
        bool p = t.prefix && k + 1 == per_word.size() && j + 1 == per_word[k].size();
        it.words.push_back(per_word[k][j]);
        it.prefix.push_back(p);
        it.keys.push_back(word_key(per_word[k][j], p));
        it.fold_index.push_back(k);
      }
    return it;
  }

  // The rarest full word; false when one of several is in no line.
  bool choose_driver() {
    db::Statement st = lib_.prepare_kept("SELECT doc FROM segments_vocab WHERE term = ?1");
    db::Row doc(st);
    bool any = false;
    int64_t best = 0;
    auto fold_of = [&](size_t ti, size_t k) {
      const SearchTerm& st = alt_.terms[ti];
      size_t f = terms_[ti].fold_index[k];
      drive_fold_ = st.words[f];
      drive_fold_prefix_ = st.prefix && f + 1 == st.words.size();
    };
    size_t words = 0;
    for (const auto& t : terms_) words += t.words.size();
    // A lone whole word drives whatever its count, and the vocabulary walks every row of the
    // word to count them: the road it is read by is chosen on a count that stops early.
    if (words == 1)
      for (size_t ti = 0; ti < terms_.size(); ++ti)
        if (terms_[ti].words.size() == 1 && !terms_[ti].prefix[0]) {
          drive_word_ = terms_[ti].words[0];
          drive_prefix_ = false;
          drive_counted_ = false;
          fold_of(ti, 0);
          drive_key_ = word_key(drive_word_, drive_prefix_);
          return true;
        }
    // A two-word phrase reads both words' rows whichever drives: they are read first, and
    // their numbers are the counts the vocabulary gives.
    bool read_first = !vod_ && two_words_typed();
    if (read_first) range_ = ranges_.of(lib_, VodTable::Segments, vod_);
    for (size_t ti = 0; ti < terms_.size(); ++ti)
      for (size_t k = 0; k < terms_[ti].words.size(); ++k) {
        const IndexedTerm& t = terms_[ti];
        if (t.prefix[k]) continue;
        int64_t count = 0;
        if (read_first) {
          auto& ids = sets_[t.keys[k]];
          ids = match_rowids(lib_, ranges_, VodTable::Segments, match_text(t.words[k], false), range_);
          count = static_cast<int64_t>(ids.size());
        } else {
          st.reset();
          st.bind(1, t.words[k]);
          count = st.step() ? doc.i64(0) : 0;
          st.reset();
        }
        if (count == 0) return false;
        if (!any || count < best) {
          any = true;
          best = count;
          drive_count_ = count;
          drive_word_ = t.words[k];
          drive_prefix_ = false;
          fold_of(ti, k);
        }
      }
    if (!any) {
      for (size_t ti = 0; ti < terms_.size() && !any; ++ti)
        if (!terms_[ti].words.empty()) {
          drive_word_ = terms_[ti].words.back();
          drive_prefix_ = true;
          fold_of(ti, terms_[ti].words.size() - 1);
          any = true;
        }
      if (!any) return false;
    }
    drive_key_ = word_key(drive_word_, drive_prefix_);
    return true;
  }

  void rowid_sets() {
    range_ = ranges_.of(lib_, VodTable::Segments, vod_);
    for (const auto& t : terms_)
      for (size_t k = 0; k < t.words.size(); ++k) {
        const std::string& key = t.keys[k];
        if (key == drive_key_ || sets_.count(key)) continue;
        sets_[key] = match_rowids(lib_, ranges_, VodTable::Segments, match_text(t.words[k], t.prefix[k]), range_);
      }
  }

  bool present(const std::string& key, int64_t id) const {
    if (key == drive_key_) return true;
    auto it = sets_.find(key);
    return it != sets_.end() && std::binary_search(it->second.begin(), it->second.end(), id);
  }

  void list_lines() {
    db::Statement st = lib_.prepare_kept(
        "SELECT id, start, end, text, words FROM segments WHERE vod_id = ?1 AND start >= ?2 AND start < ?3\n"
        "ORDER BY start, id");
    db::Row r(st);
    for (const auto& t : alt_.not_terms) nots_.push_back(&t);
    for (auto& [v, p] : order_) {
      LineWindow win;
      win.vod_id = v;
      win.position = p;
      st.reset();
      st.bind(1, v).bind(2, alt_.after.value_or(LOWEST)).bind(3, alt_.before.value_or(HIGHEST));
      while (st.step()) {
        SearchLine line(r.i64(0), r.text(3), r.text(4), r.f64(1), r.f64(2));
        load_line_words(line, lines_);
        if (!nots_.empty()) {
          extend_line_window(win, lines_, line.start - window_, line.end + window_);
          load_window_words(win, lines_, line.start - window_, line.end + window_);
          double a = line.words.empty() ? line.start : line.words.front().start;
          double b = line.words.empty() ? line.end : line.words.back().end;
          if (not_term_near(win, a, b)) continue;
        }
        RawHit h;
        h.lines.push_back(hit_line(line));
        h.position = p;
        h.vod_id = v;
        h.time = line.words.empty() ? line.start : line.words.front().start;
        h.end = line.words.empty() ? line.end : line.words.back().end;
        out_.push_back(std::move(h));
        if (out_.size() > HIT_LIMIT) return;
      }
      st.reset();
    }
  }

  // A not term occurs among the lines around the middle of (a, b).
  bool not_term_near(const LineWindow& win, double a, double b) const {
    double mid = (a + b) / 2;
    double lo = mid - window_ / 2, hi = mid + window_ / 2;
    auto [first, last] = lines_overlapping(win.lines, lo, hi);
    std::vector<RunToken> run;
    for (size_t l = first; l < last; ++l)
      for (size_t t = 0; t < win.lines[l].tokens.size(); ++t) run.push_back({l, t});
    for (const SearchTerm* nt : nots_) {
      size_t n = nt->words.size();
      for (size_t p = 0; p + n <= run.size(); ++p) {
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k) ok = token_of(win, run[p + k]).text == nt->words[k];
        if (!ok) continue;
        double latest_start = LOWEST, earliest_end = HIGHEST;
        for (size_t k = 0; k < n; ++k) {
          const Word& w = word_of(win, run[p + k]);
          latest_start = std::max(latest_start, w.start);
          earliest_end = std::min(earliest_end, w.end);
        }
        if (latest_start <= hi && earliest_end >= lo) return true;
      }
    }
    return false;
  }

  static const LineToken& token_of(const LineWindow& w, const RunToken& r) { return w.lines[r.line].tokens[r.token]; }
  static const Word& word_of(const LineWindow& w, const RunToken& r) {
    const SearchLine& l = w.lines[r.line];
    return l.words[l.tokens[r.token].word];
  }

  // Candidate rows in library order. When the driving word is in many lines, VODs are read
  // one by one so the search can stop at the VOD where it passes 500 hits instead of
  // sorting every matching line of the library; both roads give the same rows in the same
  // order.
  void candidates() {
    std::string match = match_text(drive_word_, drive_prefix_);
    bool have_vod = false;
    // `read`: the row's text and words, when the road read them already.
    auto row = [&](int64_t id, int64_t v, double start, double end, const LineContent* read = nullptr) {
      const std::optional<int64_t> pos = place_in_order(v);
      if (!pos) return true;
      if (past_through(v, *pos, start)) {
        if (have_vod) flush();
        return false;
      }
      if (!have_vod || v != win_.vod_id) {
        if (have_vod) {
          flush();
          if (out_.size() > HIT_LIMIT) return false;
        }
        new_vod(v, *pos);
        have_vod = true;
      } else if (overflow_ && start > overflow_at_) {
        flush();
        if (out_.size() > HIT_LIMIT) return false;
        overflow_ = false;
      }
      confirm(id, start, end, read);
      if (!overflow_ && cands_.size() + out_.size() > HIT_LIMIT) {
        overflow_ = true;
        overflow_at_ = end + window_;
      }
      return true;
    };
    struct Line {
      int64_t id;
      double time, end;  // time: the line's start
    };
    if (two_words()) {
      two_word_phrase(match, row);
      if (have_vod) flush();
      return;
    }
    size_t first = 0;  // VODs of order_ already read
    if (!vod_ && drive_prefix_ && order_.size() >= 2) {
      const db::FtsTokenizer& tok = ranges_.tokenizer(lib_);
      // The VOD's lines in the order they are confirmed in, with their words for a line
      // confirmed alone: the scan stops where the hits run over instead of reading the rest
      // of the VOD.
      db::Statement by_vod =
          lib_.prepare_kept("SELECT id, start, end, text, words FROM segments WHERE vod_id = ?1 ORDER BY start, id");
      // The same rows in the same order where the VOD's lines are its ids in line order,
      // read along the table instead of looked up one by one from the VOD's index.
      db::Statement by_ids =
          lib_.prepare_kept("SELECT id, start, end, text, words FROM segments WHERE id BETWEEN ?1 AND ?2 ORDER BY id");
      for (PrefixScan density; first < order_.size() && density.worth_it(); ++first) {
        int64_t v = order_[first].first;
        std::optional<std::pair<int64_t, int64_t>> lined = ranges_.lined_lines(v);
        db::Statement& scan = lined ? by_ids : by_vod;
        scan.reset();
        if (lined) scan.bind(1, lined->first).bind(2, lined->second);
        else scan.bind(1, v);
        db::Row r(scan);
        size_t read = 0, matched = 0;
        bool sparse = false;
        while (!sparse && scan.step()) {
          if (has_token_with_prefix(tok, r.view(3), drive_word_)) {
            ++matched;
            LineContent content{r.view(3), r.view(4)};
            if (!row(r.i64(0), v, r.f64(1), r.f64(2), &content)) return;
          }
          // Given up on before any line of it was confirmed: none had the prefix.
          sparse = PrefixScan::sparse(++read, matched);
        }
        scan.reset();
        if (sparse) break;
        density.note(matched);
      }
    }
    std::vector<int64_t> ids;
    size_t unknown = ranges_.unknown(VodTable::Segments, order_, first);
    // A prefix has no count of its own: its ids are read once and counted.
    if (first < order_.size() && !vod_ &&
        (drive_prefix_ ? true
         : drive_counted_
             ? read_by_vod(static_cast<size_t>(drive_count_), order_.size(), unknown)
             : matches_enough_to_read_by_vod(lib_, ranges_, VodTable::Segments, match, range_, order_.size(), unknown)))
      ids = match_rowids(lib_, ranges_, VodTable::Segments, match, range_);
    if (first == order_.size()) {
      // Every VOD was read line by line.
    } else if (!vod_ && read_by_vod(ids.size(), order_.size(), unknown) &&
               by_vod_may_stop_early(ids.size(), through_ || last_)) {
      // A line confirmed alone comes with its text and words.
      struct ReadLine : Line {
        std::string text, words;
      };
      db::Statement get =
          lib_.prepare_kept(alone_words_ ? "SELECT vod_id, start, end, text, words FROM segments WHERE id = ?1"
                                         : "SELECT vod_id, start, end FROM segments WHERE id = ?1");
      for (size_t k = first; k < order_.size(); ++k) {
        int64_t v = order_[k].first;
        auto window = ranges_.of(lib_, VodTable::Segments, v);
        auto lines = vod_rows_by_id<ReadLine>(ids, window, v, get, [&](int64_t id, const db::Row& r) {
          ReadLine l{{id, r.f64(1), r.f64(2)}, {}, {}};
          if (alone_words_) {
            l.text = r.text(3);
            l.words = r.text(4);
          }
          return std::optional<ReadLine>(std::move(l));
        });
        for (const ReadLine& l : lines) {
          LineContent content{l.text, l.words};
          if (!row(l.id, v, l.time, l.end, alone_words_ ? &content : nullptr)) return;
        }
      }
    } else {
      std::unordered_set<int64_t> read;  // VODs read line by line already
      for (size_t k = 0; k < first; ++k) read.insert(order_[k].first);
      struct Found {
        int64_t position, vod, id;
        double start, end;
        std::string text, words;  // of a line confirmed alone
      };
      std::vector<Found> found;
      const std::vector<int64_t>* all = vod_ ? nullptr : few_matched_ids(ranges_, VodTable::Segments, match, range_);
      if (all) {
        // Every matching id read already, and few: the rows are read by id, not the index again.
        db::Statement get =
            lib_.prepare_kept(alone_words_ ? "SELECT vod_id, start, end, text, words FROM segments WHERE id = ?1"
                                           : "SELECT vod_id, start, end FROM segments WHERE id = ?1");
        db::Row r(get);
        for (int64_t id : *all) {
          get.reset();
          get.bind(1, id);
          if (!get.step()) continue;
          int64_t v = r.i64(0);
          const std::optional<int64_t> pos = place_in_order(v);
          if (!pos || read.count(v)) continue;
          found.push_back(Found{*pos, v, id, r.f64(1), r.f64(2), alone_words_ ? r.text(3) : std::string(),
                                alone_words_ ? r.text(4) : std::string()});
        }
        get.reset();
      } else {
        std::string from =
            " FROM segments_fts f\n"
            "JOIN segments s ON s.id = f.rowid\n"
            "JOIN vod_order v ON v.vod_id = s.vod_id\n"
            "WHERE segments_fts MATCH ?1 AND f.rowid BETWEEN ?2 AND ?3 AND (?4 IS NULL OR s.vod_id = ?4)" +
            up_to_last_sql(last_, "v");
        // Lines confirmed alone come with their text and words, the bulk of a row: they are put
        // in order here, where moving them costs nothing, instead of by the statement.
        std::string sql = alone_words_ ? "SELECT s.id, s.vod_id, s.start, s.end, s.text, s.words, v.position" + from
                                       : "SELECT s.id, s.vod_id, s.start, s.end" + from +
                                             "\nORDER BY v.position, v.vod_id DESC, s.start, s.id";
        // Kept only without a last VOD: its place is written into the text.
        db::Statement st = last_ ? lib_.prepare(sql) : lib_.prepare_kept(sql);
        st.bind(1, match).bind(2, range_.first).bind(3, range_.second).bind(4, vod_);
        db::Row r(st);
        if (!alone_words_) {
          while (st.step()) {
            if (read.count(r.i64(1))) continue;
            if (!row(r.i64(0), r.i64(1), r.f64(2), r.f64(3))) return;
          }
          if (have_vod) flush();
          return;
        }
        while (st.step())
          if (!read.count(r.i64(1)))
            found.push_back(Found{r.i64(6), r.i64(1), r.i64(0), r.f64(2), r.f64(3), r.text(4), r.text(5)});
        st.reset();
      }
      // The statement's order: the VODs' places, newer first, then start and id.
      std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
        if (x.position != y.position) return x.position < y.position;
        if (x.vod != y.vod) return x.vod > y.vod;
        if (x.start < y.start || y.start < x.start) return x.start < y.start;
        return x.id < y.id;
      });
      for (const Found& f : found) {
        LineContent content{f.text, f.words};
        if (!row(f.id, f.vod, f.start, f.end, alone_words_ ? &content : nullptr)) return;
      }
    }
    if (have_vod) flush();
  }

  // Whether a row (they come VOD by VOD in library order, by start within a VOD) and the
  // rows after it hold only hits after `through`. A line confirmed alone holds its word's
  // hits, which start no earlier than a window before it; other searches stop at its VOD.
  bool past_through(int64_t v, int64_t position, double start) const {
    if (!through_) return false;
    if (position != through_->position || v != through_->vod_id) return comes_after(position, v, LOWEST, *through_);
    return alone_words_ && start - window_ > through_->time;
  }

  // A lone phrase of two whole words, each one word of the index.
  bool two_words_typed() const {
    const SearchTerm& t = alt_.terms[0];
    return terms_.size() == 1 && t.words.size() == 2 && !t.prefix && terms_[0].words == t.words;
  }
  bool two_words() const { return two_words_typed() && !drive_prefix_; }

  // A two-word phrase holds few hits among the many rows of its rarer word: only the rows
  // that can hold it (two_word_phrase_rows), and of those only the ones whose own words can
  // make a hit, are confirmed, VOD by VOD in the VODs that have them. Every row of the
  // driving word before them in such a VOD is still stepped through, unconfirmed.
  template <class Row>
  void two_word_phrase(const std::string& match, Row& row) {
    std::vector<int64_t> driver;
    if (auto read = sets_.find(drive_key_); read != sets_.end()) {
      driver = std::move(read->second);
      sets_.erase(read);
    } else {
      driver = match_rowids(lib_, ranges_, VodTable::Segments, match, range_);
    }
    auto ids_of = [&](const std::string& w) -> const std::vector<int64_t>& {
      return w == drive_word_ ? driver : sets_.at(w);
    };
    const std::vector<std::string>& w = alt_.terms[0].words;
    struct Line {
      int64_t id;
      double time, end;  // time: the line's start
    };
    // Those rows by VOD, ascending. Their words are looked at only in the VODs the search
    // reaches: one that fills the hits early leaves the rest unread.
    std::unordered_map<int64_t, std::vector<Line>> by_vod;
    db::Statement of = lib_.prepare_kept("SELECT vod_id, start, end FROM segments WHERE id = ?1");
    {
      db::Row r(of);
      for (int64_t id : two_word_phrase_rows(lib_, ranges_, ids_of(w[0]), ids_of(w[1]), w[1], range_)) {
        of.reset();
        of.bind(1, id);
        if (of.step()) by_vod[r.i64(0)].push_back(Line{id, r.f64(1), r.f64(2)});
      }
      of.reset();
    }
    db::Statement& texts = lines_.text_and_words();
    db::Row t(texts);
    for (auto [v, p] : order_) {
      auto rows = by_vod.find(v);
      if (rows == by_vod.end()) continue;
      // The VOD's rows that may make a hit, and the latest start of them: later rows of the
      // VOD change nothing.
      only_rows_.emplace();
      double last = LOWEST;
      for (const Line& l : rows->second) {
        texts.reset();
        texts.bind(1, l.id);
        if (!texts.step()) continue;
        SearchLine line(l.id, t.text(0), t.text(1), l.time, l.end);
        texts.reset();
        if (!may_make_two_word_hit(line)) continue;
        only_rows_->push_back(l.id);
        last = std::max(last, l.time);
      }
      texts.reset();
      if (only_rows_->empty()) continue;
      // Its rows of the driving word are read by id within the VOD's id window, in the order
      // its lines give them. The window costs about what one scan of the VOD's lines would,
      // and is kept for the searches after this one.
      const auto window = ranges_.of(lib_, VodTable::Segments, v);
      auto found = vod_rows_by_id<Line>(driver, window, v, of, [&](int64_t id, const db::Row& row) {
        std::optional<Line> l;
        if (double start = row.f64(1); start <= last) l = Line{id, start, row.f64(2)};
        return l;
      });
      for (const Line& l : found)
        if (!row(l.id, v, l.time, l.end)) return;
    }
  }

  // The VOD's place in order_, none when the search passes it by.
  std::optional<int64_t> place_in_order(int64_t v) {
    if (narrowed_places_) {
      auto it = narrowed_places_->find(v);
      if (it == narrowed_places_->end()) return std::nullopt;
      return it->second;
    }
    std::optional<int64_t> p = ranges_.position_of(lib_, v);
    if (p && !up_to_last(*p, v, last_)) p.reset();
    return p;
  }

  void new_vod(int64_t v, int64_t position) {
    win_ = LineWindow{};
    win_.vod_id = v;
    win_.position = position;
    cands_.clear();
    used_.clear();
    keys_.clear();
    vod_hits_from_ = out_.size();
    overflow_ = false;
    shadow_ = Shadow{};
    win_epoch_ = 0;
    use_shadow_ = shadow_check_;
  }

  // What the line window would hold had every candidate so far extended it; the window
  // itself is read only for candidates that pass the index check, and brought up to this
  // state first, so every candidate sees the lines it always saw.
  struct Shadow {
    bool have_lines = false;
    double first_lo = 0;  // lo of the last fresh read
    double loaded_to = LOWEST;
    uint64_t epoch = 0;         // fresh reads so far
    std::vector<size_t> found;  // per required word: its lines among the window's
  };

  // Counts the required words' lines among the VOD's lines the statement answers.
  bool shadow_count(db::Statement& st) {
    bool any = false;
    db::Row row(st);
    while (st.step()) {
      any = true;
      int64_t id = row.i64(0);
      for (size_t k = 0; k < required_.size(); ++k)
        if (std::binary_search(required_[k]->begin(), required_[k]->end(), id)) ++shadow_.found[k];
    }
    st.reset();
    return any;
  }

  // Steps the shadow as extend_line_window steps the window, reading ids from the index
  // alone; false when a required word is in none of the lines the window then holds, so
  // confirm would turn the row down.
  bool shadow_admits(double lo, double hi) {
    shadow_step(lo, hi, true, 0);
    for (size_t n : shadow_.found)
      if (n == 0) return false;
    return true;
  }

  // One step of the shadow; without `count` no line is read for it, except to learn whether
  // a fresh window holds any line when the row's own start (`start`) lies outside it.
  void shadow_step(double lo, double hi, bool count, double start) {
    Shadow& s = shadow_;
    if (!s.have_lines || lo > s.loaded_to) {
      if (!ids_fresh_)
        ids_fresh_.emplace(lib_.prepare_kept(
            "SELECT id FROM segments\n"
            "WHERE vod_id = ?1 AND start <= ?3 AND start >= coalesce("
            "(SELECT start FROM segments WHERE vod_id = ?1 AND start <= ?2 ORDER BY start DESC LIMIT 1), ?2)"));
      ++s.epoch;
      s.first_lo = lo;
      s.found.assign(required_.size(), 0);
      bool any = true;
      if (count || !(start >= lo && start <= hi)) {
        db::Statement& fresh = *ids_fresh_;
        fresh.reset();
        fresh.bind(1, win_.vod_id).bind(2, lo).bind(3, hi);
        if (count) {
          any = shadow_count(fresh);
        } else {
          any = fresh.step();
          fresh.reset();
        }
      }
      s.have_lines = any;
      s.loaded_to = std::max(s.loaded_to, hi);
    } else if (hi > s.loaded_to) {
      if (count) {
        if (!ids_more_)
          ids_more_.emplace(
              lib_.prepare_kept("SELECT id FROM segments WHERE vod_id = ?1 AND start > ?2 AND start <= ?3"));
        db::Statement& more = *ids_more_;
        more.reset();
        more.bind(1, win_.vod_id).bind(2, s.loaded_to).bind(3, hi);
        shadow_count(more);
      }
      s.loaded_to = hi;
    }
  }

  // Brings the window to the shadow's state.
  void sync_window(int64_t candidate) {
    const Shadow& s = shadow_;
    if (!s.have_lines) {
      win_.lines.clear();
      win_.watermark = 0;
    } else if (win_epoch_ != s.epoch || win_.lines.empty()) {
      win_.lines.clear();
      win_.watermark = 0;
      win_.loaded_to = LOWEST;
      extend_line_window(win_, lines_, s.first_lo, s.loaded_to, candidate);
    } else if (win_.loaded_to < s.loaded_to) {
      extend_line_window(win_, lines_, s.first_lo, s.loaded_to, candidate);
    }
    win_.loaded_to = s.loaded_to;
    win_epoch_ = s.epoch;
  }

  // Which of the window's lines have letters, and which of those hold each word of the
  // search but the driving one, kept as the window grows: a candidate's checks then cost the
  // same however many lines its window holds. The window is a run of the VOD's lines in
  // order, so while it starts with the same line, what is indexed of it still holds.
  static constexpr size_t DRIVER = SIZE_MAX;
  struct WindowIndex {
    size_t lines = 0;                            // lines indexed
    int64_t first = 0;                           // the id of the window's first line
    std::vector<uint32_t> before{0};             // lettered lines before each line, one more than `lines`
    std::vector<uint32_t> lettered;              // their places in the window
    std::vector<std::vector<uint32_t>> holders;  // per word of key_sets_: its lettered lines
    std::pair<size_t, size_t> loaded{0, 0};      // lines whose words are loaded, all of them
  };

  void index_window() {
    WindowIndex& x = index_;
    if (x.lines > win_.lines.size() || (x.lines > 0 && win_.lines[0].id != x.first)) {
      x = WindowIndex{};
      x.holders.assign(key_sets_.size(), {});
    }
    if (x.holders.size() != key_sets_.size()) x.holders.assign(key_sets_.size(), {});
    for (size_t i = x.lines; i < win_.lines.size(); ++i) {
      const SearchLine& l = win_.lines[i];
      if (l.has_letters) {
        for (size_t k = 0; k < key_sets_.size(); ++k)
          if (std::binary_search(key_sets_[k]->begin(), key_sets_[k]->end(), l.id))
            x.holders[k].push_back(static_cast<uint32_t>(i));
        x.lettered.push_back(static_cast<uint32_t>(i));
      }
      x.before.push_back(static_cast<uint32_t>(x.lettered.size()));
    }
    x.lines = win_.lines.size();
    if (x.lines > 0) x.first = win_.lines[0].id;
  }

  // Loads the words of the window's lines [from, to), passing over a run loaded already.
  void load_lines(size_t from, size_t to) {
    auto& done = index_.loaded;
    if (from >= done.first && to <= done.second) return;
    for (size_t l = from; l < to; ++l) load_line_words(win_.lines[l], lines_);
    if (from <= done.second && to >= done.first) done = {std::min(from, done.first), std::max(to, done.second)};
    else done = {from, to};
  }

  // Whether the driving word can stand for one of the term's words.
  bool holds_driver(const IndexedTerm& t) const {
    for (size_t k = 0; k < t.keys.size(); ++k)
      if (t.keys[k] == drive_key_ || (!drive_prefix_ && t.prefix[k] && token_matches(drive_word_, t.words[k], true)))
        return true;
    return false;
  }

  // A search of one word finds it in its own line: no other line can hold a part of the hit,
  // so the row is read alone instead of the window around it. False for a line whose times
  // run backwards, which the window decides as it always did.
  bool confirm_alone(int64_t id, double start, double end, const LineContent* read) {
    if (!(std::isfinite(start - window_) && std::isfinite(end + window_) && start <= end)) return false;
    LineContent content;
    db::Statement* q = nullptr;  // on the row, whose texts are read in place, until the line is made
    if (read) {
      content = *read;
    } else {
      q = &lines_.text_and_words();
      q->reset();
      q->bind(1, id);
      if (!q->step()) {
        q->reset();
        return true;
      }
      db::Row r(*q);
      content = LineContent{r.view(0), r.view(1)};
    }
    const bool may_hold = stored_words_may_hold_driver(content.words);
    alone_.lines.clear();
    bool wanted = may_hold;
    if (may_hold) {
      SearchLine& line = alone_.lines.emplace_back(id, content.text, start, end);
      wanted = line.has_letters && holds_driver(terms_[0]);
      for (const auto* set : key_sets_) wanted = wanted && std::binary_search(set->begin(), set->end(), id);
      if (wanted) take_stored_words(line, content);
    }
    if (q) q->reset();
    if (!wanted) return true;
    alone_.vod_id = win_.vod_id;
    alone_.position = win_.position;
    SearchLine& line = alone_.lines[0];
    load_line_words(line, lines_);
    for (size_t tk = 0; tk < line.tokens.size(); ++tk)
      if (token_matches(line.tokens[tk].text, drive_fold_, drive_fold_prefix_))
        around_token(alone_, 0, tk, line.words[line.tokens[tk].word], 0, 0);
    return true;
  }

  // Whether a line's stored words can hold the driving word, told from their texts in
  // place: a line the index found by its text alone is passed over without its words being
  // made. In doubt (another layout, or no words, when the text stands for them) it may.
  // Where they are laid out as written, what was looked at is kept for take_stored_words.
  bool stored_words_may_hold_driver(std::string_view words_json) {
    bool holds = false;
    seen_words_.clear();
    seen_tokens_.clear();
    std::optional<size_t> words = each_timed_word(words_json, [&](std::string_view text, WordTime start, WordTime end) {
      bool driver = false;
      // An ASCII word without the driving word's letters in it has no token that is it, and
      // the tokens of a word without it are never looked at: they are not made.
      if (!ascii_word_lacks_driver(text)) {
        const size_t from = seen_tokens_.size();
        word_tokens(text, static_cast<uint32_t>(seen_words_.size()), seen_tokens_);
        for (size_t k = from; k < seen_tokens_.size() && !driver; ++k)
          driver = token_matches(seen_tokens_[k].text, drive_fold_, drive_fold_prefix_);
      }
      seen_words_.push_back({text, start, end, driver});
      holds = holds || driver;
    });
    seen_laid_out_ = words && *words > 0;
    return holds || !words || *words == 0;
  }

  // Whether the word is ASCII and the driving word (folded, so lower-case) is nowhere in it,
  // case aside: an ASCII word's tokens are its runs of letters and digits, lower-cased.
  bool ascii_word_lacks_driver(std::string_view word) const {
    const std::string& d = drive_fold_;
    if (d.empty() || !is_ascii(word)) return false;
    for (size_t i = 0; i + d.size() <= word.size(); ++i) {
      size_t k = 0;
      while (k < d.size() && ascii_lower(word[i + k]) == d[k]) ++k;
      if (k == d.size()) return false;
    }
    return true;
  }

  // The line's words and tokens as the look above made them, without reading its words
  // again; in another layout (or with none) it is loaded from its texts as ever. The line is
  // searched for the driving word alone, so only the times of the words holding it are read:
  // the others' are NaN, which keeps them out of every run of words around a hit, where
  // they could match nothing (and so those without the driving word's letters have no tokens).
  void take_stored_words(SearchLine& line, const LineContent& content) {
    if (!seen_laid_out_) {
      line.text = std::string(content.text);
      line.words_json = std::string(content.words);
      return;
    }
    line.words.reserve(seen_words_.size());
    constexpr double untimed = std::numeric_limits<double>::quiet_NaN();
    for (const SeenWord& w : seen_words_)
      line.words.push_back(
          Word{std::string(w.text), w.driver ? w.start.value() : untimed, w.driver ? w.end.value() : untimed});
    line.tokens = std::move(seen_tokens_);
    seen_tokens_.clear();
    line.loaded = true;
  }

  void confirm(int64_t id, double start, double end, const LineContent* read = nullptr) {
    if (alone_words_ && confirm_alone(id, start, end, read)) return;
    double lo = start - window_, hi = end + window_;
    // A row that cannot hold a hit still steps the shadow and the window as it always did,
    // so the rows after it see the lines they always saw.
    bool hopeless = only_rows_ && !std::binary_search(only_rows_->begin(), only_rows_->end(), id);
    if (use_shadow_) {
      if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi) {
        if (only_rows_) {
          shadow_step(lo, hi, false, start);
          if (hopeless) return;
        } else if (!shadow_admits(lo, hi)) {
          return;
        }
      } else {
        use_shadow_ = false;
      }
      sync_window(id);
      if (!use_shadow_) shadow_ = Shadow{};
    }
    extend_line_window(win_, lines_, lo, hi, id);
    if (hopeless) return;
    auto [a, b] = lines_overlapping(win_.lines, lo, hi);
    // The window runs by (start, id) and holds each line once: the row is found by its
    // start, or else looked for, should its window bounds not hold it there.
    size_t row = b;
    auto at =
        std::lower_bound(win_.lines.begin() + static_cast<ptrdiff_t>(a), win_.lines.begin() + static_cast<ptrdiff_t>(b),
                         std::pair(start, id), [](const SearchLine& l, const std::pair<double, int64_t>& k) {
                           return l.start < k.first || (!(k.first < l.start) && l.id < k.second);
                         });
    if (at != win_.lines.begin() + static_cast<ptrdiff_t>(b) && at->id == id) {
      row = static_cast<size_t>(at - win_.lines.begin());
    } else {
      for (size_t l = a; l < b; ++l)
        if (win_.lines[l].id == id) row = l;
    }
    if (row == b) return;
    index_window();
    const WindowIndex& x = index_;
    // The lines with letters among [a, b), by their place among them.
    auto lettered = [&](size_t q) { return static_cast<size_t>(x.lettered[x.before[a] + q]); };
    size_t count = x.before[b] - x.before[a];
    for (const auto& keys : term_keys_)
      for (size_t k : keys) {
        bool found = k == DRIVER ? count > 0 : [&] {
          const auto& h = x.holders[k];
          auto it = std::lower_bound(h.begin(), h.end(), static_cast<uint32_t>(a));
          return it != h.end() && *it < b;
        }();
        if (!found) return;
      }
    if (!win_.lines[row].has_letters) return;
    size_t place = x.before[row] - x.before[a];
    bool qualifies = false;
    for (const auto& t : terms_) {
      if (!holds_driver(t)) continue;
      size_t n = std::max<size_t>(t.fold_count, 1);
      size_t from = place + 1 >= n ? place + 1 - n : 0;
      size_t to = std::min(count, place + n);
      bool all = true;
      for (const auto& key : t.keys) {
        bool found = false;
        for (size_t q = from; q < to && !found; ++q) found = present(key, win_.lines[lettered(q)].id);
        all = all && found;
      }
      if (all) {
        qualifies = true;
        break;
      }
    }
    if (!qualifies) return;
    size_t ra, rb;  // line range, inclusive
    if (terms_.size() == 1) {
      size_t n = std::max<size_t>(terms_[0].fold_count, 1);
      ra = lettered(place + 1 >= n ? place + 1 - n : 0);
      rb = lettered(std::min(count, place + n) - 1);
    } else {
      ra = a;
      rb = b - 1;
    }
    load_lines(ra, rb + 1);
    if (!nots_.empty()) load_window_words(win_, lines_, lo, hi);

    // Loading words moves no line, and a line is in the window once: `row` still holds it.
    const SearchLine& line = win_.lines[row];
    for (size_t tk = 0; tk < line.tokens.size(); ++tk) {
      if (!token_matches(line.tokens[tk].text, drive_fold_, drive_fold_prefix_)) continue;
      const Word& w = line.words[line.tokens[tk].word];
      around_token(win_, row, tk, w, ra, rb);
    }
  }

  // Whether a row of a two-word phrase can make a hit of its own as confirm finds them:
  // around_token looks for the phrase in a run of tokens around each driving token, where the
  // line's tokens come in their order, those of words outside the token's time window left
  // out. The token's neighbour in the run on the side of the other word must be that word;
  // a driving token with no neighbour there in its line may meet the word in the line before
  // or after, which confirm looks at. A line whose words can't be read is kept for confirm.
  bool may_make_two_word_hit(SearchLine& line) {
    try {
      load_line_words(line, lines_);
    } catch (const Error&) {
      return true;
    }
    const std::vector<std::string>& words = alt_.terms[0].words;
    const std::vector<LineToken>& tokens = line.tokens;
    for (size_t tk = 0; tk < tokens.size(); ++tk) {
      if (!token_matches(tokens[tk].text, drive_fold_, drive_fold_prefix_)) continue;
      const Word& w = line.words[tokens[tk].word];
      const double lo = w.end - window_, hi = w.start + window_;
      auto in_run = [&](size_t k) {
        const Word& ww = line.words[tokens[k].word];
        return ww.end >= lo && ww.start <= hi;
      };
      if (!in_run(tk)) continue;
      auto is = [&](size_t k, size_t word) { return token_matches(tokens[k].text, words[word], false); };
      std::optional<size_t> before, after;  // its nearest neighbours in the run within the line
      for (size_t k = tk; k-- > 0 && !before;)
        if (in_run(k)) before = k;
      for (size_t k = tk + 1; k < tokens.size() && !after; ++k)
        if (in_run(k)) after = k;
      if (is(tk, 0) && (!after || is(*after, 1))) return true;
      if (is(tk, 1) && (!before || is(*before, 0))) return true;
    }
    return false;
  }

  void around_token(const LineWindow& win, size_t row, size_t tk, const Word& w, size_t ra, size_t rb) {
    double lo = w.end - window_, hi = w.start + window_;
    auto [a, b] = lines_overlapping(win.lines, lo, hi);
    a = std::max(a, ra);
    b = std::min(b, rb + 1);
    // The lists are the search's own, kept from hit to hit: their room is made once.
    std::vector<RunToken>& run = run_;
    run.clear();
    size_t drive_pos = SIZE_MAX;
    for (size_t l = a; l < b; ++l) {
      const SearchLine& ln = win.lines[l];
      for (size_t t = 0; t < ln.tokens.size(); ++t) {
        const Word& ww = ln.words[ln.tokens[t].word];
        if (ww.end >= lo && ww.start <= hi) {
          if (l == row && t == tk) drive_pos = run.size();
          run.push_back({l, t});
        }
      }
    }
    if (drive_pos == SIZE_MAX) return;
    std::vector<std::vector<Occurrence>>& occ = occurrences_;
    occ.resize(alt_.terms.size());
    for (auto& o : occ) o.clear();
    for (size_t ti = 0; ti < alt_.terms.size(); ++ti) {
      const SearchTerm& t = alt_.terms[ti];
      size_t n = t.words.size();
      for (size_t p = 0; p + n <= run.size(); ++p) {
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k)
          ok = token_matches(token_of(win, run[p + k]).text, t.words[k], t.prefix && k + 1 == n);
        if (ok) occ[ti].push_back({p, p + n, word_of(win, run[p]).start, word_of(win, run[p + n - 1]).end});
      }
    }
    auto chosen = choose(win, occ, run, drive_pos);
    if (!chosen) return;
    make_candidate(win, *chosen, run);
  }

  static std::pair<size_t, uint32_t> word_id(const LineWindow& win, const std::vector<RunToken>& run, size_t p) {
    return {run[p].line, win.lines[run[p].line].tokens[run[p].token].word};
  }

  static bool shares(const LineWindow& win, const Occurrence& x, const Occurrence& y,
                     const std::vector<RunToken>& run) {
    for (size_t i = x.first; i < x.end; ++i)
      for (size_t j = y.first; j < y.end; ++j)
        if (word_id(win, run, i) == word_id(win, run, j)) return true;
    return false;
  }

  std::optional<Chosen> choose(const LineWindow& win, const std::vector<std::vector<Occurrence>>& occ,
                               const std::vector<RunToken>& run, size_t drive_pos) const {
    size_t nt = occ.size();
    std::vector<std::vector<const Occurrence*>> sorted(nt);
    for (size_t t = 0; t < nt; ++t) {
      for (const auto& o : occ[t]) sorted[t].push_back(&o);
      std::stable_sort(sorted[t].begin(), sorted[t].end(),
                       [](const Occurrence* x, const Occurrence* y) { return x->stop < y->stop; });
    }
    std::optional<Chosen> best_row;
    double best_row_spread = 0;
    for (size_t ta = 0; ta < nt; ++ta)
      for (const auto& anchor : occ[ta]) {
        if (!(anchor.first <= drive_pos && drive_pos < anchor.end)) continue;
        double s0 = anchor.start, e0 = anchor.stop;
        std::vector<double> starts;
        for (size_t t = 0; t < nt; ++t)
          for (const auto& o : occ[t])
            if (o.start >= e0 - window_ && o.start < s0) starts.push_back(o.start);
        starts.push_back(s0);
        std::optional<Chosen> best_anchor;
        double best_anchor_spread = 0;
        for (double b : starts) {
          std::optional<Chosen> best;
          std::vector<const Occurrence*> picks(nt, nullptr);
          picks[ta] = &anchor;
          int budget = CHOICE_BUDGET;
          bool stop = false;
          auto dfs = [&](auto&& self, size_t t, double latest) -> void {
            if (stop) return;
            if (t == nt) {
              if (!best || latest < best->latest) best = Chosen{latest, picks};
              return;
            }
            if (t == ta) {
              self(self, t + 1, latest);
              return;
            }
            for (const Occurrence* o : sorted[t]) {
              if (o->start < b) continue;
              if (o->stop > b + window_ + WINDOW_TOLERANCE) break;
              double run_latest = std::max(latest, o->stop);
              if (best && !(run_latest < best->latest)) break;
              if (--budget <= 0) {
                stop = true;
                return;
              }
              bool clash = false;
              for (size_t u = 0; u < nt && !clash; ++u)
                if (picks[u] && shares(win, *picks[u], *o, run)) clash = true;
              if (clash) continue;
              picks[t] = o;
              self(self, t + 1, run_latest);
              picks[t] = nullptr;
              if (stop) return;
            }
          };
          dfs(dfs, 0, e0);
          if (!best) continue;
          double spread = best->latest - b;
          if (!best_anchor || spread < best_anchor_spread) {
            best_anchor = best;
            best_anchor_spread = spread;
          }
        }
        if (best_anchor && (!best_row || best_anchor_spread < best_row_spread)) {
          best_row = best_anchor;
          best_row_spread = best_anchor_spread;
        }
      }
    return best_row;
  }

  void make_candidate(const LineWindow& win, const Chosen& c, const std::vector<RunToken>& run) {
    double time = HIGHEST, end = LOWEST;
    for (const Occurrence* o : c.picks) {
      time = std::min(time, o->start);
      end = std::max(end, o->stop);
    }
    if (!nots_.empty() && not_term_near(win, time, end)) return;
    if (alt_.after && !(time >= *alt_.after)) return;
    if (alt_.before && !(time < *alt_.before)) return;
    size_t lo = SIZE_MAX, hi = 0;
    for (const Occurrence* o : c.picks)
      for (size_t p = o->first; p < o->end; ++p) {
        lo = std::min(lo, run[p].line);
        hi = std::max(hi, run[p].line);
      }
    Candidate cand;
    for (const Occurrence* o : c.picks)
      for (size_t p = o->first; p < o->end; ++p) {
        auto [line, word] = word_id(win, run, p);
        cand.hit.marked.emplace(static_cast<uint32_t>(line - lo), word);
        cand.used.emplace_back(win.lines[line].id, word);
      }
    cand.hit.lines.reserve(hi - lo + 1);
    for (size_t l = lo; l <= hi; ++l) cand.hit.lines.push_back(hit_line(win.lines[l]));
    cand.hit.position = win.position;
    cand.hit.vod_id = win.vod_id;
    cand.hit.time = time;
    cand.hit.end = end;
    cand.hit.source = HitSource::Speech;
    cands_.push_back(std::move(cand));
  }

  void flush() {
    std::stable_sort(cands_.begin(), cands_.end(), [](const Candidate& x, const Candidate& y) {
      double sx = x.hit.end - x.hit.time, sy = y.hit.end - y.hit.time;
      if (less_total(sx, sy)) return true;
      if (less_total(sy, sx)) return false;
      return less_total(x.hit.time, y.hit.time);
    });
    for (auto& c : cands_) {
      bool taken = false;
      for (const auto& u : c.used) taken = taken || used_.find(u);
      if (taken) continue;
      for (const auto& u : c.used) used_.meet(u);
      // A line run's first hit in the VOD is the next in out_.
      auto [at, fresh] = keys_.meet({c.hit.lines.front().id, c.hit.lines.back().id});
      if (fresh) {
        out_.push_back(std::move(c.hit));
        continue;
      }
      RawHit& o = out_[vod_hits_from_ + at];
      o.time = std::min(o.time, c.hit.time);
      o.end = std::max(o.end, c.hit.end);
      o.marked.insert(c.hit.marked.begin(), c.hit.marked.end());
    }
    cands_.clear();
  }

  const Library& lib_;
  VodRanges& ranges_;
  const Alternative& alt_;
  std::optional<int64_t> vod_;
  double window_;
  std::optional<LastVod> last_;
  std::optional<HitPlace> through_;
  LineStatements lines_;
  std::vector<std::pair<int64_t, int64_t>> order_;
  std::optional<std::unordered_map<int64_t, int64_t>> narrowed_places_;  // by VOD, of a narrowed order_
  std::vector<IndexedTerm> terms_;
  std::vector<const SearchTerm*> nots_;
  std::string drive_word_, drive_key_, drive_fold_;
  bool drive_prefix_ = false, drive_fold_prefix_ = false;
  int64_t drive_count_ = 0;
  bool drive_counted_ = true;  // drive_count_ holds the driving word's rows
  std::pair<int64_t, int64_t> range_;
  std::unordered_map<std::string, std::vector<int64_t>> sets_;  // ascending
  std::vector<RawHit> out_;
  // around_token's lists of the tokens near a hit and of each term's occurrences among them.
  std::vector<RunToken> run_;
  std::vector<std::vector<Occurrence>> occurrences_;
  LineWindow win_;
  bool alone_words_ = false;  // one term of one word, nothing to keep out: each row alone
  LineWindow alone_;          // the row read alone
  // A line's stored words and their tokens, looked at in place (stored_words_may_hold_driver).
  struct SeenWord {
    std::string_view text;
    WordTime start, end;
    bool driver;  // a token of it is the driving word
  };
  std::vector<SeenWord> seen_words_;
  std::vector<LineToken> seen_tokens_;
  bool seen_laid_out_ = false;
  std::vector<Candidate> cands_;
  FirstPlaces<std::pair<int64_t, uint32_t>, PairHash> used_;  // the words of the VOD's hits
  FirstPlaces<std::pair<int64_t, int64_t>, PairHash> keys_;   // the line runs of the VOD's hits
  size_t vod_hits_from_ = 0;                                  // the VOD's first hit in out_
  bool overflow_ = false;
  double overflow_at_ = 0;
  bool shadow_check_ = false;  // some required word is not the driving one
  bool use_shadow_ = false;
  Shadow shadow_;
  uint64_t win_epoch_ = 0;
  std::vector<const std::vector<int64_t>*> required_;  // rowid sets of the non-driving words
  std::optional<db::Statement> ids_fresh_, ids_more_;
  std::optional<std::vector<int64_t>> only_rows_;  // ascending; the only rows that may hold hits
  // Each term's words as places in key_sets_ (DRIVER for the driving word), and the rowid
  // sets of the others.
  std::vector<std::vector<size_t>> term_keys_;
  std::vector<const std::vector<int64_t>*> key_sets_;
  WindowIndex index_;
};

}  // namespace

std::vector<RawHit> search_transcripts(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                       std::optional<int64_t> vod, double window, std::optional<LastVod> last,
                                       std::optional<HitPlace> through) {
  return TranscriptSearch(lib, ranges, alt, vod, window, last, through).run();
}

}  // namespace larkspool
