#include <algorithm>
#include <cmath>

#include "core/db/fts_tokenizer.h"
#include "core/search/index_tokens.h"
#include "core/search/search_internal.h"

namespace larkspool {

namespace {

constexpr int64_t COUNT_AT_MOST = 100000;
// Rows read per hit wanted: a row may fail its check, and alternatives may share hits. The
// library's rows are assumed spread evenly over its VODs; rows counted in the VODs read need
// only the margin for those two.
constexpr double ROWS_PER_HIT = 2;
constexpr double COUNTED_ROWS_PER_HIT = 1.25;

struct Matched {
  VodTable table;
  const std::vector<int64_t>* ids;  // kept by the search
};

// The ids of the table's rows the alternative's words are in; none when it has no words of
// the index. They are kept, as the sides read them again.
std::optional<Matched> matching_rows(const Library& lib, VodRanges& ranges, const db::FtsTokenizer& tok,
                                     const Alternative& alt, VodTable table) {
  std::string match = terms_match(tok, alt.terms).match;
  if (match.empty()) return std::nullopt;
  auto range = ranges.of(lib, table, std::nullopt);
  match_rowids(lib, ranges, table, match, range);
  return Matched{table, ranges.matched(table, match, range)};
}

// The first VOD of `order` up to which the matching rows, counted in each VOD's id window,
// reach `wanted`; none when they don't before the last VOD, or when a window on the way is
// not kept (reading it would cost more than the count saves).
std::optional<std::optional<LastVod>> counted_end(const Library& lib, VodRanges& ranges,
                                                  const std::vector<Matched>& matched,
                                                  const std::vector<std::pair<int64_t, int64_t>>& order,
                                                  double wanted) {
  double rows = 0;
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    auto [v, p] = order[k];
    for (const Matched& m : matched) {
      if (!ranges.knows(m.table, v)) return std::nullopt;
      auto [a, b] = ids_within(*m.ids, ranges.of(lib, m.table, v));
      rows += static_cast<double>(b - a);
    }
    if (rows >= wanted) return std::optional<LastVod>(LastVod{p, v});
  }
  return std::optional<LastVod>();
}

}  // namespace

std::optional<LastVod> reading_end(const Library& lib, VodRanges& ranges, const std::vector<Alternative>& alts,
                                   const SearchFilter& filter) {
  if (filter.vod_id || alts.size() < 2) return std::nullopt;
  const db::FtsTokenizer& tok = ranges.tokenizer(lib);
  int64_t rows = 0;
  std::vector<Matched> matched;
  for (const auto& alt : alts) {
    // Filters alone read VOD by VOD already.
    if (alt.terms.empty()) return std::nullopt;
    bool speech = alt.sources ? alt.sources->audio : filter.speech;
    bool chat = alt.sources ? alt.sources->chat : filter.chat;
    for (auto [on, table] : {std::pair{speech, VodTable::Segments}, std::pair{chat, VodTable::Chat}}) {
      if (!on) continue;
      std::optional<Matched> m = matching_rows(lib, ranges, tok, alt, table);
      if (!m) return std::nullopt;
      rows += std::min<int64_t>(static_cast<int64_t>(m->ids->size()), COUNT_AT_MOST);
      matched.push_back(*m);
    }
  }
  auto order = search_vod_order(lib, ranges, std::nullopt, {});
  double wanted = ROWS_PER_HIT * static_cast<double>(HIT_LIMIT + 1);
  if (rows <= 0 || static_cast<double>(rows) <= wanted) return std::nullopt;
  if (auto counted =
          counted_end(lib, ranges, matched, order, COUNTED_ROWS_PER_HIT * static_cast<double>(HIT_LIMIT + 1)))
    return *counted;
  auto vods = static_cast<size_t>(std::ceil(static_cast<double>(order.size()) * wanted / static_cast<double>(rows)));
  if (vods == 0 || vods >= order.size()) return std::nullopt;
  return LastVod{order[vods - 1].second, order[vods - 1].first};
}

}  // namespace larkspool
