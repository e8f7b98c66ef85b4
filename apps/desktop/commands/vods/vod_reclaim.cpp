/*
 * Clears out a removed VOD that still holds a site id, then finds or inserts the VOD for that id.
 * The work runs in three steps: a check on the library, an erase outside that call, and a
 * transaction that checks again before adding. If the erase left the row behind, its id is set
 * aside and the erase goes back on the lane's queue.
 */
#include "apps/desktop/commands/vods/vod_reclaim.h"

#include <chrono>

#include "apps/desktop/lanes/erase.h"
#include "core/pipeline/stop_for_erase.h"
#include "core/rows/copies.h"

namespace larkspool::desktop {

namespace {
constexpr std::chrono::seconds running_erase_wait{10};

std::optional<larkspool::SiteVodUse> same_site_vod(const Library& lib, const larkspool::VodDescription& info) {
  return larkspool::site_vod_use(lib, info.platform, info.platform_id);
}

// Takes the VOD off the erase lane's queue and waits (10 s at most) for its running erase
// to stop, then erases it here.
void erase_now(AppState& state, int64_t vod, const larkspool::Clock& clock) {
  auto& lane = state.jobs->erase;
  lane.change([&](LaneState<EraseJob>& s) {
    auto before = s.queue.size();
    std::erase_if(s.queue, [&](const EraseJob& j) { return j.vod == vod; });
    return s.queue.size() != before ? LaneChange::moved : LaneChange::none;
  });
  const auto deadline = std::chrono::steady_clock::now() + running_erase_wait;
  {
    auto held = lane.lock();
    // The wait is cut into poll intervals, so the deadline is checked even when the lane reports
    // no change.
    while (held->current && held->current->item.vod == vod && std::chrono::steady_clock::now() < deadline) {
      larkspool::raise_flag(held->current->cancel);
      lane.wait_for_change(held, larkspool::cancel_poll_interval);
    }
  }
  EraseScope scope{state.write_library, *state.jobs, clock,
                   larkspool::stop_vod_transcription(state.workers.worker_shared)};
  erase_vod(scope, vod, false, larkspool::new_cancel_flag());
}

void queue_erase_again(AppState& state, int64_t vod) {
  state.jobs->erase.change([&](LaneState<EraseJob>& s) {
    // A running erase whose cancel flag is set, as erase_now does, may stop before it finishes, so
    // it does not count and a new job is queued.
    if (s.current && s.current->item.vod == vod && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
    for (const auto& j : s.queue)
      if (j.vod == vod) return LaneChange::none;
    s.queue.push_back({vod, false});
    return LaneChange::added;
  });
}
}  // namespace

std::pair<larkspool::Vod, bool> reclaim_removed_vod(AppState& state, const larkspool::VodDescription& info,
                                                    const std::optional<std::string>& file,
                                                    const larkspool::Clock& clock) {
  auto removed = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<int64_t> {
    auto old = same_site_vod(lib, info);
    // Only a VOD that is unlisted and has no pieces may be erased here.
    if (!old || old->listed || old->pieces > 0) return std::nullopt;
    return old->id;
  });
  if (removed) erase_now(state, *removed, clock);

  bool erase_again = false;
  auto added = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    return larkspool::in_transaction(lib, [&](Library& l) {
      if (removed) {
        // The library was free for others during the erase, so the row is looked up again before
        // its id is touched.
        auto old = same_site_vod(l, info);
        if (old && old->id == *removed && !old->listed && old->pieces <= 0) {
          larkspool::set_aside_platform_id(l, *removed);
          erase_again = true;
        }
      }
      auto found = larkspool::find_or_add_vod(l, info, clock);
      // A VOD that was already there keeps its own source file.
      if (found.second && file) {
        larkspool::set_vod_source_file(l, found.first.id, *file);
      }
      // Read again so the caller gets the row with the source file set above.
      if (auto again = larkspool::get_vod(l, found.first.id)) found.first = std::move(*again);
      return found;
    });
  });
  if (erase_again) queue_erase_again(state, *removed);
  return added;
}

}  // namespace larkspool::desktop
