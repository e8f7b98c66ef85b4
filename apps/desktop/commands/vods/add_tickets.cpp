/*
 * Pairs adds with cancels by ticket number, whichever comes first. Running adds and early cancels
 * share one map, while two queues keep the age order of early cancels and the tickets that ended
 * lately. Old early cancels are dropped at the start of begin and cancel, so no timer is needed.
 */
#include "apps/desktop/commands/vods/add_tickets.h"

#include <algorithm>

namespace larkspool::desktop {

larkspool::CancelFlag AddTickets::begin(uint64_t ticket, const larkspool::Clock& clock) {
  forget_old_cancels(clock);
  std::erase(ended_, ticket);
  auto [it, made] = entries_.try_emplace(ticket);
  if (made) it->second.flag = larkspool::new_cancel_flag();
  // The early cancel now belongs to a running add. Left in this queue, it could make the limit in
  // cancel() erase the running entry.
  std::erase(early_order_, ticket);
  it->second.running = true;
  return it->second.flag;
}

void AddTickets::end(uint64_t ticket) {
  entries_.erase(ticket);
  ended_.push_back(ticket);
  if (ended_.size() > ended_ticket_memory) ended_.pop_front();
}

void AddTickets::cancel(uint64_t ticket, const larkspool::Clock& clock) {
  forget_old_cancels(clock);
  if (auto it = entries_.find(ticket); it != entries_.end()) {
    larkspool::raise_flag(it->second.flag);
    return;
  }
  if (std::find(ended_.begin(), ended_.end(), ticket) != ended_.end()) return;
  Entry e{larkspool::new_cancel_flag(), false, clock.now()};
  larkspool::raise_flag(e.flag);
  entries_.emplace(ticket, std::move(e));
  early_order_.push_back(ticket);
  if (early_order_.size() > early_cancel_limit) {
    entries_.erase(early_order_.front());
    early_order_.pop_front();
  }
}

void AddTickets::forget_old_cancels(const larkspool::Clock& clock) {
  const auto now = clock.now();
  while (!early_order_.empty()) {
    auto it = entries_.find(early_order_.front());
    // The oldest come first, so the first one younger than 60 seconds ends the sweep.
    if (it != entries_.end() && now - it->second.made < early_cancel_life) break;
    if (it != entries_.end() && !it->second.running) entries_.erase(it);
    early_order_.pop_front();
  }
}

}  // namespace larkspool::desktop
