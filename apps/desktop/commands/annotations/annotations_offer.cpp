// What the page may offer for one VOD, from the library alone: the reading connection, so a
// writer holding the library's lock never holds it up.
#include "apps/desktop/commands/annotations/service_commands.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/vod_state.h"

namespace larkspool::desktop {

Json cmd_annotations_offer(AppState& state, int64_t vod_id) {
  return TaskRuntime::get().blocking([&] {
    return larkspool::annotations_offer_json(larkspool::run_unpoisoned(
        state.read_library, [&](larkspool::Library& lib) { return larkspool::annotations_state(lib, vod_id); }));
  });
}

}  // namespace larkspool::desktop
