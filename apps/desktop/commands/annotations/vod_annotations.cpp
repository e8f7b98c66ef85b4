// What an import stored beside a VOD's transcript, read on the read-only connection so an
// import holding the library's lock doesn't keep it waiting.
#include "apps/desktop/commands/annotations/annotations.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/stored.h"

namespace larkspool::desktop {

larkspool::Json cmd_vod_annotations(AppState& state, int64_t vod_id) {
  std::optional<larkspool::VodAnnotations> stored = TaskRuntime::get().blocking([&] {
    auto lib = state.read_library.lock();
    return larkspool::load_vod_annotations(*lib, vod_id);
  });
  if (!stored) return nullptr;
  return larkspool::vod_annotations_json(*stored);
}

}  // namespace larkspool::desktop
