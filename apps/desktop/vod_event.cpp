#include "apps/desktop/vod_event.h"

#include "core/error.h"
#include "core/paths/paths.h"

namespace larkspool_lib {
using larkspool::StretchStatus;

namespace {
// Only a VOD without a file of its own whose transcription still wants one can have it.
bool may_be_partial(const larkspool::Vod& v) {
  if (v.source_path || v.media) return false;
  return v.status == StretchStatus::Queued || v.status == StretchStatus::Downloading ||
         v.status == StretchStatus::Paused || v.status == StretchStatus::Error;
}
}  // namespace

bool vod_partial(const larkspool::Vod& v, const std::filesystem::path& storage) {
  return may_be_partial(v) && larkspool::largest_part_file(storage, v.id).has_value();
}

bool ListingPartials::of(const larkspool::Vod& v) {
  if (!may_be_partial(v)) return false;
  if (!found_) found_ = larkspool::vods_with_part_files(storage_);
  return found_->contains(v.id);
}

void send_vod(const larkspool::EventSink& events, const larkspool::Vod& v) {
  try {
    events("vod", larkspool::write_vod(v));
  } catch (const std::exception&) {
    // an event the shell cannot deliver is dropped
  }
}

void send_vod(const larkspool::EventSink& events, const larkspool::Library& lib, int64_t vod) {
  std::optional<larkspool::Vod> v;
  try {
    v = larkspool::get_vod(lib, vod);
    if (!v) return;
    v->partial = vod_partial(*v, lib.folders().storage);
  } catch (const std::exception& e) {
    throw larkspool::Error(larkspool::as_error(e).message());
  }
  send_vod(events, *v);
}

}  // namespace larkspool_lib
