#pragma once
// The searcher: searches run one at a time on the search's own connection, and a typed
// search overtakes older typed ones. A typed search raises the shared generation as it
// starts; an older one still waiting for the connection then gives up without searching,
// and one inside a statement is interrupted within 1000 virtual-machine instructions. An
// untyped search neither raises nor reads the generation: it is never overtaken. Each
// search reads inside one read transaction of its own.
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
SearchOutcome run_search(Guarded<SearchConnection>& connection, std::atomic<uint64_t>& generation,
                         std::string_view query, const SearchFilter& filter, bool typed);

}  // namespace larkspool
