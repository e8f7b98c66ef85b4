#pragma once
// Asking the annotations service about VODs in the background: a VOD from a site the service
// covers is checked once it is added and whenever its details are refreshed, and the whole
// library is weighed against the service's filter once at start. The answer goes on the VOD's
// row (with a `vod` event); `annotations-found` tells the page when there is something to
// offer. Nothing is asked while the user's ask_for_annotations setting is off.
// - At most one background check of a VOD runs at a time (the check registry); its id leaves
//   the registry on every path, a failure or a thread that never started included.
// - Background checks report nothing of a failure: the row stays as it was.
#include <cstdint>
#include <memory>
#include <string>

#include "apps/desktop/app_state.h"
#include "core/annotations/filter_refresh.h"
#include "core/annotations/service.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

// Takes the VOD into the registry: false when a check of it runs already.
bool begin_annotations_check(int64_t vod);
void end_annotations_check(int64_t vod);

// Asks the service and records its answer on the VOD's row, then announces the VOD (a failed
// announcement is ignored). Fails with the request's error, or the database's.
larkspool::AnnotationsPresence check_vod_annotations(AppState& state, int64_t vod, const std::string& platform,
                                                     const std::string& platform_id);

enum class CheckCause {
  added,      // new in the library: anything published is news
  refreshed,  // its details were refreshed: news only when the imported ones are not current
};
// Starts the background check of the VOD when its site is one the service covers and no check
// of it runs; the caller does not wait for it.
void start_annotations_check(AppState& state, const larkspool::Vod& vod, CheckCause cause);

// The filter refresh's view of the application: its folders, library, client and clock, its
// `vod` events.
larkspool::FilterRefreshPlace filter_refresh_place(AppState& state);
// Once at start, on a thread of its own: a failure is dropped without a word.
void start_filter_refresh_at_start(const std::shared_ptr<AppState>& state);

}  // namespace larkspool::desktop
