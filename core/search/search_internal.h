#pragma once
// The two sides of a search and the raw hits they answer before the driver merges, orders
// and caps them. Inside the search only (and its tests).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/search/lines_internal.h"
#include "core/search/search.h"
#include "core/search/vod_ranges.h"

namespace larkspool {

// A time bound that an alternative leaves open.
constexpr double LOWEST = -1.7976931348623157e308;
constexpr double HIGHEST = 1.7976931348623157e308;

struct HitLine {
  int64_t id = 0;
  std::vector<Word> words;
};

struct RawHit {
  std::vector<HitLine> lines;
  std::optional<std::string> author;
  std::optional<std::string> color;
  std::set<std::pair<uint32_t, uint32_t>> marked;  // (line offset, word index)
  int64_t position = 0;
  int64_t vod_id = 0;
  double time = 0;
  double end = 0;
  HitSource source = HitSource::Speech;
};

// Transcript hits of one alternative, VOD by VOD in library order (more than 500 at most
// by one VOD's batch), read no further than `last`: the hits the whole library gives in
// the VODs up to it. Database and words JSON errors are thrown.
std::vector<RawHit> search_transcripts(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                       std::optional<int64_t> vod, double window,
                                       std::optional<LastVod> last = std::nullopt);

struct ChatRow {
  int64_t id = 0;
  int64_t vod_id = 0;
  double time = 0;
  std::string text;
  std::optional<std::string> author;
  std::optional<std::string> color;
  int64_t position = 0;
};
std::optional<RawHit> chat_hit(const ChatRow& row, const Alternative& alt);
// Chat hits of one alternative in library order, at most HITS_WANTED, read no further
// than `last` as search_transcripts.
std::vector<RawHit> search_chat(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                std::optional<int64_t> vod, std::optional<LastVod> last = std::nullopt);

// One hit per (source, VOD, first line, last line), in the order first met: the later ones
// widen its time and add their marks.
std::vector<RawHit> merge_hits(std::vector<RawHit> hits);

// Where several alternatives together likely pass the hit limit well before the end of the
// library, the VOD to read them up to first; none when the whole library is best read at once.
std::optional<LastVod> reading_end(const Library& lib, VodRanges& ranges, const std::vector<Alternative>& alts,
                                   const SearchFilter& filter);

SearchHit convert_hit(const RawHit& raw);

}  // namespace larkspool
