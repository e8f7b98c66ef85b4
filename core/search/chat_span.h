#pragma once
// Chat lines of one VOD that hold any of a few terms, for the timeline's chat layers: each
// term a phrase of folded words, looked up in the chat's full-text index.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/db/library.h"

namespace larkspool {

// The ids and times of the VOD's lines that hold any of the terms as a phrase of the words
// the chat index makes of it, by time, then id. Terms without words are skipped; with none left the database is
// not touched.
std::vector<std::pair<int64_t, double>> search_chat_span(const Library& lib, int64_t vod_id,
                                                         const std::vector<std::string>& terms);
// The same for terms already split into index words.
std::vector<std::pair<int64_t, double>> search_chat_span_folded(
    const Library& lib, int64_t vod_id, const std::vector<std::vector<std::string>>& folded_terms);

}  // namespace larkspool
