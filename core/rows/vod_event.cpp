#include "core/rows/vod_event.h"

#include "core/error.h"
#include "core/paths/paths.h"

namespace larkspool {

namespace {
// Only a VOD without a file of its own whose transcription still wants one can have it.
bool may_be_partial(const Vod& v) {
  if (v.source_path || v.media) return false;
  return v.status == StretchStatus::Queued || v.status == StretchStatus::Downloading ||
         v.status == StretchStatus::Paused || v.status == StretchStatus::Error;
}
}  // namespace

bool vod_partial(const Vod& v, const std::filesystem::path& storage) {
  return may_be_partial(v) && largest_part_file(storage, v.id).has_value();
}

bool ListingPartials::of(const Vod& v) {
  if (!may_be_partial(v)) return false;
  if (!found_) found_ = vods_with_part_files(storage_);
  return found_->contains(v.id);
}

void send_vod(const EventSink& events, const Vod& v) {
  if (!events) return;
  try {
    events("vod", write_vod(v));
  } catch (const std::exception&) {
    // an event the shell cannot deliver is dropped
  }
}

void send_vod(const EventSink& events, const Library& lib, int64_t vod) {
  std::optional<Vod> v;
  try {
    v = get_vod(lib, vod);
    if (!v) return;
    v->partial = vod_partial(*v, lib.folders().storage);
  } catch (const std::exception& e) {
    throw Error(as_error(e).message());
  }
  send_vod(events, *v);
}

}  // namespace larkspool
