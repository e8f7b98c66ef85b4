#pragma once
// The two sides of a search and the raw hits they answer before the driver merges, orders
// and caps them. Inside the search only (and its tests).
#include <cstdint>
#include <initializer_list>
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

// A line of a hit and its words' texts, as shown.
struct HitLine {
  int64_t id = 0;
  std::vector<std::string> words;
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

// Total order of doubles: -0 before +0, NaN last.
int compare_total(double a, double b);

// A hit's place in the answer's order: the VOD's place, newer VODs first, then time.
struct HitPlace {
  int64_t position = 0;
  int64_t vod_id = 0;
  double time = 0;
};
bool comes_after(int64_t position, int64_t vod_id, double time, const HitPlace& place);
// The place of the hit just past the answer's limit among the hits found so far (one hit per
// line run or message, as merge_hits makes them), once there are that many: no hit after it
// can be in the answer, whatever the sides still to read find. None with fewer hits.
std::optional<HitPlace> place_past_limit(std::initializer_list<const std::vector<RawHit>*> found);

// Transcript hits of one alternative, VOD by VOD in library order (more than 500 at most
// by one VOD's batch), read no further than `last`: the hits the whole library gives in
// the VODs up to it. With `through`, hits after it may be left out (a search of one word
// stops at lines starting a window after it). Database and words JSON errors are thrown.
std::vector<RawHit> search_transcripts(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                       std::optional<int64_t> vod, double window,
                                       std::optional<LastVod> last = std::nullopt,
                                       std::optional<HitPlace> through = std::nullopt);

struct ChatRow {
  int64_t id = 0;
  int64_t vod_id = 0;
  double time = 0;
  std::string text;
  std::optional<std::string> author;
  std::optional<std::string> color;
  int64_t position = 0;
};
// The message as a hit of the alternative, its texts moved into it; none when it is not one.
std::optional<RawHit> chat_hit(ChatRow&& row, const Alternative& alt);
// Chat hits of one alternative in library order, at most HITS_WANTED, read no further
// than `last` as search_transcripts, and none after `through`.
std::vector<RawHit> search_chat(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                std::optional<int64_t> vod, std::optional<LastVod> last = std::nullopt,
                                std::optional<HitPlace> through = std::nullopt);

// One hit per (source, VOD, first line, last line), in the order first met: the later ones
// widen its time and add their marks.
std::vector<RawHit> merge_hits(std::vector<RawHit> hits);

// Where several alternatives together likely pass the hit limit well before the end of the
// library, the VOD to read them up to first; none when the whole library is best read at once.
std::optional<LastVod> reading_end(const Library& lib, VodRanges& ranges, const std::vector<Alternative>& alts,
                                   const SearchFilter& filter);

SearchHit convert_hit(const RawHit& raw);

}  // namespace larkspool
