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
  if (!found_) {
    auto media = kept_ ? folder_stamp(storage_ / layout::media) : std::nullopt;
    auto work = kept_ ? folder_stamp(storage_ / layout::work) : std::nullopt;
    if (media && work) {
      std::shared_ptr<const KeptPartFiles> last = *kept_->lock();
      if (last && last->media == *media && last->work == *work) found_ = std::move(last);
    }
    if (!found_) {
      // Told before the folders are read: a change while they are read is then sure to move
      // their stamps.
      const bool keep = media && work && still_enough_to_keep(*media) && still_enough_to_keep(*work);
      auto read = std::make_shared<KeptPartFiles>();
      read->vods = vods_with_part_files(storage_);
      if (keep) {
        read->media = *media;
        read->work = *work;
        *kept_->lock() = read;
      }
      found_ = std::move(read);
    }
  }
  return found_->vods.contains(v.id);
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
