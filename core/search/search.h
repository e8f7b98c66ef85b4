#pragma once
// One search over the library's transcripts and chat: hits in library order, at most 500,
// with the echo of how the query was understood.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/search/lines.h"
#include "core/search/query.h"

struct sqlite3;

namespace larkspool {

constexpr size_t HIT_LIMIT = 500;
constexpr double DEFAULT_WINDOW = 20;

struct HitLine {
  int64_t id = 0;
  std::vector<SearchWord> words;
};

enum class HitSource : uint8_t { Speech = 0, Chat = 1 };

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

// Transcript hits of one alternative, VOD by VOD in library order (more than 500 at most
// by one VOD's batch). Database and words JSON errors are thrown.
std::vector<RawHit> search_transcripts(sqlite3* db, const Alternative& alt,
                                       std::optional<int64_t> vod, double window);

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
// "tok" AND "tok tok"* ...; empty when no term has a word the index can hold.
std::string chat_match_text(const std::vector<std::vector<std::string>>& term_words,
                            const std::vector<bool>& prefixes);
std::vector<RawHit> search_chat(sqlite3* db, const Alternative& alt, std::optional<int64_t> vod);

SearchHit convert_hit(const RawHit& raw);
SearchResults search_library(sqlite3* db, std::string_view text, const SearchFilter& filter);

Json search_results_json(const SearchResults& r);

}  // namespace larkspool
