#pragma once
// The searcher: searches run one at a time on the search's own connection, and a typed
// search overtakes older typed ones. A typed search raises the shared generation as it
// starts; an older one still waiting for the connection then gives up without searching,
// and one inside a statement is interrupted within 1000 virtual-machine instructions. An
// untyped search neither raises nor reads the generation: it is never overtaken. Each
// search reads inside one read transaction of its own. While no search wants the
// connection, the VODs' id windows can be read ahead a few VODs at a time, so that the first
// searches after a start or a change find them kept as later ones do.
#include <atomic>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/db/library.h"
#include "core/guarded.h"
#include "core/search/search.h"

namespace larkspool {

// The search's own connection and the VODs' id windows its searches keep between them.
struct SearchConnection {
  explicit SearchConnection(Library connection) : lib(std::move(connection)) {}
  Library lib;
  VodRanges ranges;
};

struct SearchOvertaken {};
using SearchOutcome = std::variant<SearchResults, SearchOvertaken>;

// A failure of the search itself is thrown, after the connection's lock is released.
// `waiting`, when given, counts the searches waiting for the connection's lock.
SearchOutcome run_search(Guarded<SearchConnection>& connection, std::atomic<uint64_t>& generation,
                         std::string_view query, const SearchFilter& filter, bool typed,
                         std::atomic<uint32_t>* waiting = nullptr);

// Reads the listed VODs' id windows that are not kept, a few VODs per hold of the lock, and
// gives the connection up as soon as a search waits for it (stopping a read under way) or
// holds it. True once every window is kept; false when it gave way (or the library could not
// be read: the searches then learn the windows as they go).
bool learn_search_windows(Guarded<SearchConnection>& connection, const std::atomic<uint32_t>& waiting);

}  // namespace larkspool
