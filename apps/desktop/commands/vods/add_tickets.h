#pragma once
// The tickets of adds in progress: the page numbers each add, and a cancel with the same
// number stops it. A cancel may come before its add (the add then stops right after its
// link check) but must not outlive its purpose:
// - a cancel for a ticket whose add has already ended is ignored, so a later add that reuses
//   the number runs;
// - a cancel whose add never comes is forgotten after a while, and only so many are kept.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "core/cancel.h"
#include "core/clock.h"

namespace larkspool::desktop {

inline constexpr std::chrono::seconds early_cancel_life{60};
inline constexpr size_t early_cancel_limit = 256;
inline constexpr size_t ended_ticket_memory = 256;

class AddTickets {
public:
  // The add's flag: the early cancel's, already set, when one is waiting; else a new one.
  larkspool::CancelFlag begin(uint64_t ticket, const larkspool::Clock& clock);
  // The add of that ticket is over.
  void end(uint64_t ticket);
  // Stops the running add of that ticket, or waits for it to come.
  void cancel(uint64_t ticket, const larkspool::Clock& clock);
  // Entries held: running adds and early cancels.
  size_t size() const { return entries_.size(); }

private:
  struct Entry {
    larkspool::CancelFlag flag;
    bool running = false;
    larkspool::Clock::Mono made{};
  };
  void forget_old_cancels(const larkspool::Clock& clock);
  std::unordered_map<uint64_t, Entry> entries_;
  std::deque<uint64_t> early_order_;  // early cancels, oldest first
  std::deque<uint64_t> ended_;        // the last tickets whose add ended
};

}  // namespace larkspool::desktop
