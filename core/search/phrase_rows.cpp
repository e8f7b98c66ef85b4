#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/search/index_tokens.h"
#include "core/search/lines_internal.h"

namespace larkspool {

namespace {

// The pairs whose lines are not in a window whose lines without words are known.
void other_windows_pairs(const Library& lib, VodRanges& ranges, const std::vector<int64_t>& first_ids,
                         const std::vector<int64_t>& second_ids, const std::string& second,
                         std::pair<int64_t, int64_t> range, std::vector<int64_t>& out) {
  const std::vector<int64_t> starts = match_rowids(lib, ranges, VodTable::Segments, "^\"" + second + "\"", range);
  // A line with the first word and the next line with words of the index, when that one
  // begins with the second, are a pair either way round: the pairs are looked for from the
  // side with fewer lines, each line's neighbour found from it.
  const bool forward = first_ids.size() < starts.size();
  const std::vector<int64_t>& from = forward ? first_ids : starts;
  const std::vector<int64_t>& to = forward ? starts : first_ids;
  const db::FtsTokenizer& tok = ranges.tokenizer(lib);
  // Every row of either word has words of the index, and the rows of `to` are among them:
  // the nearest of them beyond a row, by id.
  auto nearest_worded = [&](int64_t a) -> std::optional<int64_t> {
    std::optional<int64_t> best;
    for (const std::vector<int64_t>* ids : {&first_ids, &second_ids}) {
      if (forward) {
        auto it = std::upper_bound(ids->begin(), ids->end(), a);
        if (it != ids->end() && (!best || *it < *best)) best = *it;
      } else {
        auto it = std::lower_bound(ids->begin(), ids->end(), a);
        if (it != ids->begin() && (!best || *std::prev(it) > *best)) best = *std::prev(it);
      }
    }
    return best;
  };
  // Whether a line has words of the index is told by the index's count of them (a varint,
  // none exactly when its first byte is zero): that table is a small fraction of the lines'
  // own, where the text would be read. A line the index has no count for is told from its text.
  db::Statement text_of = lib.prepare_kept("SELECT text FROM segments WHERE id = ?1");
  db::Row t(text_of);
  auto has_words_of = [&](int64_t n, std::optional<int64_t> counted) -> std::optional<bool> {
    if (counted) return *counted != 0;
    text_of.reset();
    text_of.bind(1, n);
    if (!text_of.step()) return std::nullopt;
    return has_index_words(tok, t.view(0));
  };
  // The lines after or before a line, nearest first, in the order the line window holds them.
  static constexpr std::string_view lines_after =
      "SELECT p.id, substr(d.sz, 1, 1) <> x'00', q.vod_id FROM segments q JOIN segments p ON p.vod_id = q.vod_id "
      "AND (p.start, p.id) > (q.start, q.id)\nLEFT JOIN segments_fts_docsize d ON d.id = p.id\n"
      "WHERE q.id = ?1 ORDER BY p.start, p.id";
  static constexpr std::string_view lines_before =
      "SELECT p.id, substr(d.sz, 1, 1) <> x'00', q.vod_id FROM segments q JOIN segments p ON p.vod_id = q.vod_id "
      "AND (p.start, p.id) < (q.start, q.id)\nLEFT JOIN segments_fts_docsize d ON d.id = p.id\n"
      "WHERE q.id = ?1 ORDER BY p.start DESC, p.id DESC";
  db::Statement neighbours = lib.prepare_kept(forward ? lines_after : lines_before);
  db::Row r(neighbours);
  db::Statement count_of = lib.prepare_kept("SELECT substr(sz, 1, 1) <> x'00' FROM segments_fts_docsize WHERE id = ?1");
  db::Row c(count_of);
  // Whether `n`, the neighbour of `a`, ends the look from it: it makes the pair (which is
  // kept), or has words of the index, or is not there. Lines without any are passed over, as
  // the phrase passes over them.
  auto ends_look = [&](int64_t n, int64_t a, auto&& has_words) {
    if (std::binary_search(to.begin(), to.end(), n)) {
      out.push_back(n);
      out.push_back(a);
      return true;
    }
    return has_words().value_or(true);
  };
  const int64_t step = forward ? 1 : -1;
  // A lined look whose first neighbour must be asked whether it has words: they are asked
  // all at once below.
  struct Asked {
    int64_t a, n;
    std::pair<int64_t, int64_t> lined;
  };
  std::vector<Asked> asked;
  auto look_on = [&](int64_t a, int64_t from_n, std::pair<int64_t, int64_t> lined) {
    for (int64_t n = from_n; n >= lined.first && n <= lined.second; n += step) {
      auto has_words = [&] {
        count_of.reset();
        count_of.bind(1, n);
        return has_words_of(n, count_of.step() ? c.opt_i64(0) : std::nullopt);
      };
      if (ends_look(n, a, has_words)) break;
    }
  };
  for (int64_t a : from) {
    // In a VOD whose lines are in the order of their ids, the neighbour is the id beside it:
    // neither the line nor the index need be read to find it.
    if (auto window = ranges.lined_window_holding(a)) {
      if (window->wordless) continue;  // its pairs are found from the first word's lines
      const std::pair<int64_t, int64_t> lined{window->first, window->last};
      // The look ends at the nearest row of either word at the latest: unless that one is of
      // `to`, there is no pair, and no line need be read to know it.
      const std::optional<int64_t> nearest = nearest_worded(a);
      if (!nearest || *nearest < lined.first || *nearest > lined.second ||
          !std::binary_search(to.begin(), to.end(), *nearest))
        continue;
      // The neighbour is that row, and makes the pair; or it is of neither word, and its
      // words are asked after.
      if (a + step == *nearest) {
        out.push_back(*nearest);
        out.push_back(a);
      } else {
        asked.push_back(Asked{a, a + step, lined});
      }
      continue;
    }
    neighbours.reset();
    neighbours.bind(1, a);
    std::optional<int64_t> vod;
    while (neighbours.step()) {
      vod = r.i64(2);
      if (ends_look(r.i64(0), a, [&] { return has_words_of(r.i64(0), r.opt_i64(1)); })) break;
    }
    neighbours.reset();
    // The VOD's later lines are found by id once its window is known.
    if (vod && !ranges.knows(VodTable::Segments, *vod) && ranges.walked_enough(*vod))
      ranges.of(lib, VodTable::Segments, *vod);
  }
  if (!asked.empty()) {
    // Their counts in one statement: a line with words ends its look, as nearly all do.
    std::string list = "[";
    for (const Asked& q : asked) {
      if (list.size() > 1) list += ',';
      list += std::to_string(q.n);
    }
    list += ']';
    db::Statement counts = lib.prepare_kept(
        "SELECT j.key, substr(d.sz, 1, 1) <> x'00' FROM json_each(?1) j\n"
        "LEFT JOIN segments_fts_docsize d ON d.id = j.value ORDER BY j.key");
    counts.bind(1, list);
    db::Row k(counts);
    std::vector<std::optional<int64_t>> counted(asked.size());
    while (counts.step()) {
      const int64_t at = k.i64(0);
      if (at >= 0 && static_cast<size_t>(at) < counted.size()) counted[static_cast<size_t>(at)] = k.opt_i64(1);
    }
    counts.reset();
    for (size_t i = 0; i < asked.size(); ++i) {
      const Asked& q = asked[i];
      // Not of `to`, being of neither word: the look ends where it has words, else goes on.
      if (has_words_of(q.n, counted[i]).value_or(true)) continue;
      look_on(q.a, q.n + step, q.lined);
    }
  }
}

}  // namespace

std::vector<int64_t> two_word_phrase_rows(const Library& lib, VodRanges& ranges, const std::vector<int64_t>& first_ids,
                                          const std::vector<int64_t>& second_ids, const std::string& second,
                                          std::pair<int64_t, int64_t> range) {
  std::vector<int64_t> out;
  std::set_intersection(first_ids.begin(), first_ids.end(), second_ids.begin(), second_ids.end(),
                        std::back_inserter(out));
  // In a window whose lines without words are known, the line after a line of the first
  // word, passing over those, is told by its id alone: the pair is there when that line has
  // the second word, and begins with it. One walk over both words' rows finds every such
  // line.
  bool rest = false;  // lines of the first word in other windows
  std::vector<std::pair<int64_t, int64_t>> pending;  // (that line, the first word's)
  {
    VodRanges::LinedWalk walk(ranges);
    auto seconds = second_ids.begin();
    for (int64_t a : first_ids) {
      const std::optional<VodRanges::LinedWindow> w = walk.holding(a);
      if (!w || !w->wordless) {
        rest = true;
        continue;
      }
      int64_t n = a + 1;
      for (auto z = std::upper_bound(w->wordless->begin(), w->wordless->end(), a);
           z != w->wordless->end() && *z == n; ++z)
        ++n;
      if (n > w->last) continue;
      while (seconds != second_ids.end() && *seconds < n) ++seconds;
      if (seconds != second_ids.end() && *seconds == n) pending.emplace_back(n, a);
    }
  }
  // Whether each begins with the second word: its text is read, unless they are so many
  // that reading every line that begins with it costs less (a line's text and its tokens
  // cost about what 50 rows of the index do).
  static constexpr size_t INDEX_ROWS_PER_LINE = 50;
  // The index keeps only a token's first 32,768 bytes: a word that long is asked of it.
  static constexpr size_t INDEX_TOKEN_BYTES = 32768;
  if (!pending.empty() &&
      (pending.size() * INDEX_ROWS_PER_LINE >= second_ids.size() || second.size() >= INDEX_TOKEN_BYTES)) {
    const std::vector<int64_t> starts = match_rowids(lib, ranges, VodTable::Segments, "^\"" + second + "\"", range);
    for (auto [n, a] : pending)
      if (std::binary_search(starts.begin(), starts.end(), n)) {
        out.push_back(n);
        out.push_back(a);
      }
  } else if (!pending.empty()) {
    const db::FtsTokenizer& tok = ranges.tokenizer(lib);
    db::Statement text_of = lib.prepare_kept("SELECT text FROM segments WHERE id = ?1");
    db::Row t(text_of);
    for (auto [n, a] : pending) {
      text_of.reset();
      text_of.bind(1, n);
      if (!text_of.step()) continue;
      const std::vector<std::string> words = tok.tokens(t.view(0));
      if (!words.empty() && words.front() == second) {
        out.push_back(n);
        out.push_back(a);
      }
    }
  }
  if (rest) other_windows_pairs(lib, ranges, first_ids, second_ids, second, range, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace larkspool
