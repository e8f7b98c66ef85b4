#include "core/search/searcher.h"

#include <exception>

#include "core/db/interrupt.h"

namespace larkspool {

namespace {
constexpr int INTERRUPT_PERIOD = 1000;  // virtual-machine instructions
}

SearchOutcome run_search(Guarded<SearchConnection>& connection, std::atomic<uint64_t>& generation,
                         std::string_view query, const SearchFilter& filter, bool typed) {
  uint64_t mine = typed ? generation.fetch_add(1) + 1 : 0;
  auto overtaken = [&] { return typed && generation.load() != mine; };
  std::exception_ptr failed;
  std::optional<SearchOutcome> out;
  {
    auto held = connection.lock();
    SearchConnection& c = *held;
    if (overtaken()) return SearchOvertaken{};
    try {
      // One read transaction for the whole search: its many small statements take the
      // database's read lock once and all read the same rows.
      Transaction reading(c.lib);
      if (typed) {
        db::InterruptWhen watch(c.lib, INTERRUPT_PERIOD, overtaken);
        out = search_library(c.lib, c.ranges, query, filter);
      } else {
        out = search_library(c.lib, c.ranges, query, filter);
      }
      reading.commit();
    } catch (...) {
      // Interrupted for a newer search, as a rule; any failure of an overtaken search goes.
      if (overtaken()) return SearchOvertaken{};
      failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  return std::move(*out);
}

}  // namespace larkspool
