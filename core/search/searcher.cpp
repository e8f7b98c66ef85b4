#include "core/search/searcher.h"

#include <exception>

#include "core/db/interrupt.h"

namespace larkspool {

namespace {
constexpr int INTERRUPT_PERIOD = 1000;  // virtual-machine instructions
// VODs whose windows are read per hold of the lock: a few milliseconds for VODs of a few
// thousand lines.
constexpr size_t WINDOWS_PER_HOLD = 4;

// Counts the caller among the searches waiting for the lock until it has it.
struct Waiting {
  explicit Waiting(std::atomic<uint32_t>* n) : n_(n) {
    if (n_) n_->fetch_add(1);
  }
  ~Waiting() { done(); }
  void done() {
    if (n_) n_->fetch_sub(1);
    n_ = nullptr;
  }
  std::atomic<uint32_t>* n_;
};
}  // namespace

SearchOutcome run_search(Guarded<SearchConnection>& connection, std::atomic<uint64_t>& generation,
                         std::string_view query, const SearchFilter& filter, bool typed,
                         std::atomic<uint32_t>* waiting) {
  uint64_t mine = typed ? generation.fetch_add(1) + 1 : 0;
  auto overtaken = [&] { return typed && generation.load() != mine; };
  std::exception_ptr failed;
  std::optional<SearchOutcome> out;
  {
    Waiting wait(waiting);
    auto held = connection.lock();
    wait.done();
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

bool learn_search_windows(Guarded<SearchConnection>& connection, const std::atomic<uint32_t>& waiting) {
  for (;;) {
    if (waiting.load() > 0) return false;
    auto held = connection.try_lock();
    if (!held) return false;
    SearchConnection& c = **held;
    // Nothing may leave by an exception while the lock is held: it would be poisoned for
    // every search after.
    try {
      Transaction reading(c.lib);
      bool all;
      {
        // A VOD of very many lines takes a while to read: a search that comes meanwhile
        // stops it.
        db::InterruptWhen watch(c.lib, INTERRUPT_PERIOD, [&] { return waiting.load() > 0; });
        c.ranges.refresh(c.lib);
        all = c.ranges.learn_windows(c.lib, WINDOWS_PER_HOLD);
      }
      reading.commit();
      if (all) return true;
    } catch (...) {
      return false;
    }
  }
}

}  // namespace larkspool
