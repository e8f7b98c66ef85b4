#include <algorithm>
#include <cmath>
#include <functional>

#include "core/db/fts_tokenizer.h"
#include "core/db/row.h"
#include "core/search/index_tokens.h"
#include "core/search/search_internal.h"

namespace larkspool {

namespace {

constexpr int64_t COUNT_AT_MOST = 100000;
// Rows read per hit wanted: a row may fail its check, and alternatives may share hits. The
// library's rows are assumed spread evenly over its VODs. Rows counted in the VODs read are
// counted once however many alternatives share them, and need only the margin for a check
// that fails.
constexpr double ROWS_PER_HIT = 2;
constexpr double COUNTED_ROWS_PER_HIT = 1.1;

// The ids of the table's rows one alternative's words are in, read from the top of the range
// down. The library order puts newer VODs first, and newer rows have higher ids: the VODs read
// up to are as a rule the ones whose rows come first this way, and the rest need not be read.
class Descending {
public:
  Descending(const Library& lib, VodTable table, std::string match, std::pair<int64_t, int64_t> range)
      : table_(table), match_(std::move(match)), range_(range), st_(lib.prepare_kept(sql(table))) {
    st_.bind(1, match_).bind(2, range.first).bind(3, range.second);
  }
  VodTable table() const { return table_; }
  size_t read() const { return ids_.size(); }
  // Reads one more id; false at the end.
  bool step() {
    if (done_) return false;
    if (st_.step()) {
      ids_.push_back(db::Row(st_).i64(0));
      return true;
    }
    done_ = true;
    st_.reset();
    return false;
  }
  // The ids within the window, every one of them read first; descending.
  std::pair<const int64_t*, const int64_t*> within(std::pair<int64_t, int64_t> window) {
    while (!done_ && (ids_.empty() || ids_.back() >= window.first)) step();
    auto hi = std::lower_bound(ids_.begin(), ids_.end(), window.second, std::greater<>());
    auto lo = std::upper_bound(hi, ids_.end(), window.first, std::greater<>());
    return {ids_.data() + (hi - ids_.begin()), ids_.data() + (lo - ids_.begin())};
  }
  void read_all() {
    while (step()) {
    }
  }
  // Kept for the sides, which read them again: every id when all were read, else the ids
  // from the lowest read up.
  void keep(VodRanges& ranges) {
    std::vector<int64_t> ids(ids_.rbegin(), ids_.rend());
    std::optional<int64_t> from;
    if (!done_) from = ids.empty() ? range_.second + 1 : ids.front();
    st_.reset();
    ranges.keep_matched(table_, match_, range_, std::move(ids), from);
  }

private:
  static std::string sql(VodTable table) {
    std::string fts(db::fts_table_name(table));
    return "SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?1 AND rowid BETWEEN ?2 AND ?3 ORDER BY rowid DESC";
  }
  VodTable table_;
  std::string match_;
  std::pair<int64_t, int64_t> range_;
  db::Statement st_;
  std::vector<int64_t> ids_;  // descending
  bool done_ = false;
};

}  // namespace

std::optional<LastVod> reading_end(const Library& lib, VodRanges& ranges, const std::vector<Alternative>& alts,
                                   const SearchFilter& filter) {
  if (filter.vod_id || alts.size() < 2) return std::nullopt;
  const db::FtsTokenizer& tok = ranges.tokenizer(lib);
  std::vector<Descending> matched;
  for (const auto& alt : alts) {
    // Filters alone read VOD by VOD already.
    if (alt.terms.empty()) return std::nullopt;
    bool speech = alt.sources ? alt.sources->audio : filter.speech;
    bool chat = alt.sources ? alt.sources->chat : filter.chat;
    std::string match = terms_match(tok, alt.terms).match;
    for (auto [on, table] : {std::pair{speech, VodTable::Segments}, std::pair{chat, VodTable::Chat}}) {
      if (!on) continue;
      // Without words of the index the alternative is in no row.
      if (match.empty()) return std::nullopt;
      matched.emplace_back(lib, table, match, ranges.of(lib, table, std::nullopt));
    }
  }
  auto keep_all = [&] {
    for (Descending& m : matched) m.keep(ranges);
  };
  auto read_everything = [&] {
    int64_t rows = 0;
    for (Descending& m : matched) {
      m.read_all();
      rows += std::min<int64_t>(static_cast<int64_t>(m.read()), COUNT_AT_MOST);
    }
    keep_all();
    return rows;
  };
  auto order = search_vod_order(lib, ranges, std::nullopt, {});
  const double wanted = ROWS_PER_HIT * static_cast<double>(HIT_LIMIT + 1);
  const double counted_wanted = COUNTED_ROWS_PER_HIT * static_cast<double>(HIT_LIMIT + 1);
  // The first VOD up to which the rows, counted in each VOD's id window, reach what is
  // wanted. A window on the way that is not kept ends the count: reading it would cost more
  // than the count saves, and the end is guessed from the rows of the whole library instead.
  double counted = 0;
  bool unknown = false;
  std::optional<LastVod> end;
  std::vector<int64_t> ids;  // one VOD's rows of one table, each once
  for (size_t k = 0; k + 1 < order.size() && !end && !unknown; ++k) {
    auto [v, p] = order[k];
    for (VodTable table : {VodTable::Segments, VodTable::Chat}) {
      ids.clear();
      size_t sides = 0;
      for (Descending& m : matched) {
        if (m.table() != table) continue;
        if (!ranges.knows(table, v)) {
          unknown = true;
          break;
        }
        auto [a, b] = m.within(ranges.of(lib, table, v));
        ids.insert(ids.end(), a, b);
        ++sides;
      }
      if (unknown) break;
      if (sides > 1) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      }
      counted += static_cast<double>(ids.size());
    }
    if (!unknown && counted >= counted_wanted) end = LastVod{p, v};
  }
  if (end) {
    // The rows counted up to it are about all that is read: reading the rest of the library
    // at once would read more, however few rows it has.
    keep_all();
    return end;
  }
  int64_t rows = read_everything();
  if (rows <= 0 || static_cast<double>(rows) <= wanted || !unknown) return std::nullopt;
  auto vods = static_cast<size_t>(std::ceil(static_cast<double>(order.size()) * wanted / static_cast<double>(rows)));
  if (vods == 0 || vods >= order.size()) return std::nullopt;
  return LastVod{order[vods - 1].second, order[vods - 1].first};
}

}  // namespace larkspool
