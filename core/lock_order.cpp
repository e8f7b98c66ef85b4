/*
 * Names each lock rank and, in test builds, keeps a list per thread of the ranked locks it holds,
 * so that a forbidden order aborts at once. A lock is bracketed by three calls: `taking` before
 * the wait, `took` once it is held, `released` when it goes. Other builds compile these three to
 * empty functions.
 */
#include "core/lock_order.h"

#ifdef LARKSPOOL_TESTING
#include <execinfo.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>
#endif

namespace larkspool {

std::string_view lock_rank_name(LockRank r) {
  switch (r) {
    case LockRank::none:
      return "unranked";
    case LockRank::library:
      return "the library's lock";
    case LockRank::readers:
      return "the readers' connection lock";
    case LockRank::history:
      return "the undo history, app clipboard or leftovers lock";
    case LockRank::worker_runs:
      return "WorkerRuns";
    case LockRank::run_control:
      return "a run's RunControl";
    case LockRank::lane:
      return "a lane's lock";
    case LockRank::encoder_entry:
      return "an encoder cache entry";
    case LockRank::encoder_cache:
      return "the encoder cache's map";
    case LockRank::process_registry:
      return "the started-process registry";
    case LockRank::settings_writes:
      return "the settings writes lock";
    case LockRank::layers_writes:
      return "the layers file lock";
    case LockRank::tickets:
      return "the add tickets or the chat queue's sender";
    case LockRank::annotations_checks:
      return "the annotations check registry";
    case LockRank::screen_slot:
      return "the screen's slot";
    case LockRank::screen_state:
      return "the screen's shared state";
    case LockRank::media_files:
      return "the media server's connection";
  }
  return "unknown";
}

namespace lock_order {

#ifdef LARKSPOOL_TESTING
namespace {

// One list per thread, so it needs no lock of its own. It is in order of taking, and a rank may
// stand in it twice.
thread_local std::vector<LockRank> held;

// Goes straight to descriptor 2, so a LogCapture cannot swallow it; loops because a write may take
// only part of the text.
void say(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(2, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// A rank is a uint8_t, so three digits are the most there can be; to_chars adds no terminator.
std::string ranked(LockRank r) {
  char digits[4];
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(r)).ptr;
  return std::string(lock_rank_name(r)) + " (rank " + std::string(digits, end) + ")";
}

[[noreturn]] void out_of_order(LockRank taking, LockRank holding) {
  say("lock order (core/lock_order.h): " + ranked(taking) + " taken while holding " + ranked(holding) +
      (is_leaf(holding) ? ", a leaf" : "") + "\n");
  void* frames[64];
  int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, 2);
  std::abort();
}

}  // namespace

void taking(LockRank rank) {
  // Holding `library` (20) and taking `lane` (50) passes, the reverse aborts. Holding `tickets`
  // (100) refuses even `screen_slot` (120), because `tickets` is a leaf.
  for (LockRank h : held)
    if (h > rank || is_leaf(h)) out_of_order(rank, h);
}

void took(LockRank rank) { held.push_back(rank); }

void released(LockRank rank) {
  // Searches from the newest back, so locks may be let go in any order.
  for (auto it = held.end(); it != held.begin();)
    if (*--it == rank) {
      held.erase(it);
      return;
    }
}
#else
void taking(LockRank) {}
void took(LockRank) {}
void released(LockRank) {}
#endif

}  // namespace lock_order
}  // namespace larkspool
