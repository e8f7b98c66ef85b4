#pragma once
// The library's search over transcripts and chat. One line of the search language (query.h)
// becomes flat alternatives; each runs over the full-text indexes and every candidate is
// confirmed on its stored words, so a hit always shows the words that matched.
// - Hits come in library order (the VODs' places, then time), at most 500, with `truncated`
//   set when there were more; the same line or message found twice is one hit.
// - The search only reads: it takes the caller's Library and opens no transaction.
// - A query the language refuses answers no hits and the sentence that says why; database
//   and stored-words errors are thrown.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/library.h"
#include "core/json.h"
#include "core/search/query.h"
#include "core/search/vod_ranges.h"

namespace larkspool {

constexpr size_t HIT_LIMIT = 500;
// Where a side's reading stops: one hit past the limit tells the driver there were more
// (`truncated`), and that a read stopping short of the library's end holds the first ones.
constexpr size_t HITS_WANTED = HIT_LIMIT + 1;
constexpr double DEFAULT_WINDOW = 20;
constexpr size_t MAX_FROM_NAMES = 1000;  // distinct from: names of one alternative

enum class HitSource : uint8_t { Speech = 0, Chat = 1 };

struct SearchFilter {
  std::optional<int64_t> vod_id;
  bool speech = true;
  bool chat = true;
  std::optional<double> within;
  std::optional<std::string> from;
};

struct HitPart {
  std::string text;
  bool hit = false;
  bool operator==(const HitPart&) const = default;
};

struct SearchHit {
  int64_t vod_id = 0;
  HitSource source = HitSource::Speech;
  int64_t id = 0;
  double time = 0;
  double end = 0;
  int64_t lines = 0;
  std::vector<HitPart> parts;
  std::optional<std::string> author;
  std::optional<std::string> color;
};

struct SearchResults {
  std::vector<SearchHit> hits;
  bool truncated = false;
  ParsedQuery query;
};

SearchResults search_library(const Library& lib, std::string_view text, const SearchFilter& filter);
// The same, keeping the VODs' id windows in `ranges` for the next search on this connection.
SearchResults search_library(const Library& lib, VodRanges& ranges, std::string_view text, const SearchFilter& filter);

// The answer as the page receives it: {hits, truncated, query}, each hit's members in a fixed
// order. Written as it goes: a full answer is 500 hits of a dozen members each.
std::string search_results_text(const SearchResults& r);

}  // namespace larkspool
