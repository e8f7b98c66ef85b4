#include <algorithm>
#include <cmath>

#include "core/db/fts_tokenizer.h"
#include "core/search/index_tokens.h"
#include "core/search/search_internal.h"

namespace larkspool {

namespace {

constexpr int64_t COUNT_AT_MOST = 100000;
// Rows read per hit wanted: a row may fail its check, and alternatives may share hits.
constexpr double ROWS_PER_HIT = 2;

// Rows of the table the alternative's words are in (counted up to COUNT_AT_MOST); none when it
// has no words of the index. Their ids are read, as the sides read them again.
std::optional<int64_t> matching_rows(const Library& lib, VodRanges& ranges, const db::FtsTokenizer& tok,
                                     const Alternative& alt, VodTable table) {
  std::string match = terms_match(tok, alt.terms).match;
  if (match.empty()) return std::nullopt;
  size_t rows = match_rowids(lib, ranges, table, match, ranges.of(lib, table, std::nullopt)).size();
  return std::min<int64_t>(static_cast<int64_t>(rows), COUNT_AT_MOST);
}

}  // namespace

std::optional<LastVod> reading_end(const Library& lib, VodRanges& ranges, const std::vector<Alternative>& alts,
                                   const SearchFilter& filter) {
  if (filter.vod_id || alts.size() < 2) return std::nullopt;
  const db::FtsTokenizer& tok = ranges.tokenizer(lib);
  int64_t rows = 0;
  for (const auto& alt : alts) {
    // Filters alone read VOD by VOD already.
    if (alt.terms.empty()) return std::nullopt;
    bool speech = alt.sources ? alt.sources->audio : filter.speech;
    bool chat = alt.sources ? alt.sources->chat : filter.chat;
    for (auto [on, table] : {std::pair{speech, VodTable::Segments}, std::pair{chat, VodTable::Chat}}) {
      if (!on) continue;
      std::optional<int64_t> n = matching_rows(lib, ranges, tok, alt, table);
      if (!n) return std::nullopt;
      rows += *n;
    }
  }
  auto order = search_vod_order(lib, ranges, std::nullopt, {});
  double wanted = ROWS_PER_HIT * static_cast<double>(HIT_LIMIT + 1);
  if (rows <= 0 || static_cast<double>(rows) <= wanted) return std::nullopt;
  auto vods = static_cast<size_t>(std::ceil(static_cast<double>(order.size()) * wanted / static_cast<double>(rows)));
  if (vods == 0 || vods >= order.size()) return std::nullopt;
  return LastVod{order[vods - 1].second, order[vods - 1].first};
}

}  // namespace larkspool
