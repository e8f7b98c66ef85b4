#pragma once
// How an undo or redo step brings a clip bar from what it is now towards the bar of the
// snapshot it restores, without touching clips added since: a pure plan over three bars
// (source S, target T, current C), then the order to write. Clips are matched by id, and
// failing that by content (the same items and marks), since a clip brought back may carry
// a new id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clips/undo_history.h"

namespace larkspool {

struct BarChange {
  enum class Kind {
    restore,    // the clip `id` gets the target's title, items and marks
    rename,     // the clip `id` gets the target's title
    take_off,   // the clip `id` leaves the bar
    bring_back  // the target clip is shown again or inserted anew
  } kind = Kind::restore;
  int64_t id = 0;
  BarClip target;  // restore, rename (its title), bring back
  bool operator==(const BarChange&) const = default;
};

// The target's clips first, in target order, then the take-offs, in source order.
std::vector<BarChange> plan_bar_changes(const std::vector<BarClip>& source, const std::vector<BarClip>& target,
                                        const std::vector<BarClip>& current);
// The ids the plan looks for on the current bar: the target's clips the entry changed and
// the source's clips the target lost. When each of them is there, found by id, those clips
// alone give the same plan as the whole current bar.
std::vector<int64_t> plan_lookups(const std::vector<BarClip>& source, const std::vector<BarClip>& target);
// The ids of the current bar in the target's order (clips the target does not know keep
// their places); none when the current order already is that.
std::optional<std::vector<int64_t>> bar_target_order(const std::vector<BarClip>& target,
                                                     const std::vector<BarClip>& current);

}  // namespace larkspool
