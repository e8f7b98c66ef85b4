#include "apps/desktop/commands/annotations/checks.h"

#include <set>

#include "apps/desktop/events/vod_event.h"
#include "core/annotations/vod_state.h"
#include "core/sites/sites.h"
#include "core/thread.h"

namespace larkspool::desktop {

namespace {

// A leaf lock: nothing is taken under it.
larkspool::Guarded<std::set<int64_t>>& check_registry() {
  static larkspool::Guarded<std::set<int64_t>> registry{larkspool::LockRank::annotations_checks};
  return registry;
}

void run_check(AppState& state, int64_t vod, const std::string& platform, const std::string& platform_id,
               CheckCause cause) {
  if (!larkspool::ask_for_annotations_setting(state.folders)) return;
  const larkspool::AnnotationsPresence presence = check_vod_annotations(state, vod, platform, platform_id);
  if (!presence.there) return;
  if (cause == CheckCause::refreshed) {
    const larkspool::VodAnnotationsState offer = larkspool::run_unpoisoned(
        state.write_library, [&](Library& lib) { return larkspool::annotations_state(lib, vod); });
    if (offer.up_to_date) return;
  }
  state.events("annotations-found", Json(vod));
}

}  // namespace

bool begin_annotations_check(int64_t vod) { return check_registry().lock()->insert(vod).second; }

void end_annotations_check(int64_t vod) { check_registry().lock()->erase(vod); }

larkspool::AnnotationsPresence check_vod_annotations(AppState& state, int64_t vod, const std::string& platform,
                                                     const std::string& platform_id) {
  const larkspool::AnnotationsPresence presence =
      larkspool::head_annotations(*state.http, larkspool::annotations_base_url(), platform, platform_id);
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    larkspool::set_vod_annotations(lib, vod, presence);
    try {
      send_vod(state.events, lib, vod);
    } catch (const std::exception&) {
    }
  });
  return presence;
}

void start_annotations_check(AppState& state, const larkspool::Vod& vod, CheckCause cause) {
  if (!larkspool::has_annotations_service(vod.platform) || !begin_annotations_check(vod.id)) return;
  try {
    state.background.start("ann-check", [held = state.shared_from_this(), id = vod.id, platform = vod.platform,
                                         platform_id = vod.platform_id, cause] {
      struct End {
        int64_t id;
        ~End() { end_annotations_check(id); }
      } end{id};
      try {
        run_check(*held, id, platform, platform_id, cause);
      } catch (const std::exception&) {
      }
    });
  } catch (const std::exception&) {
    end_annotations_check(vod.id);  // no thread to give: no check now
  }
}

larkspool::FilterRefreshPlace filter_refresh_place(AppState& state) {
  larkspool::FilterRefreshPlace place;
  place.folders = state.folders;
  place.library = &state.write_library;
  place.http = state.http.get();
  place.clock = state.clock.get();
  place.announce = [&state](const Library& lib, int64_t vod) { send_vod(state.events, lib, vod); };
  return place;
}

void start_filter_refresh_at_start(const std::shared_ptr<AppState>& state) {
  try {
    larkspool::start_detached_thread("ann-filter", [state] {
      try {
        larkspool::refresh_annotations_filter(filter_refresh_place(*state));
      } catch (const std::exception&) {
      }
    });
  } catch (const std::exception&) {
  }
}

}  // namespace larkspool::desktop
