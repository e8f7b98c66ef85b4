#include "core/pipeline/drop_stretch.h"

#include "core/paths/paths.h"
#include "core/pipeline/stretches.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"

namespace larkspool {

void drop_stretch(Library& lib, const std::filesystem::path& storage, int64_t stretch_id) {
  auto s = load_stretch(lib, stretch_id);
  if (!s || s->status == StretchStatus::Done) return;
  remove_stretch_audio(storage, s->vod_id, s->id);
  in_transaction(lib, [&](Library& l) { cut_stretch(l, s->id); });
  if (!open_stretches(lib, s->vod_id).empty()) return;
  remove_vod_work_files(storage, s->vod_id);
  set_vod_audio_file(lib, s->vod_id, std::nullopt);
  if (s->start > 0 || s->end) return;
  // A whole VOD of another site may have begun to download its video into the media folder.
  auto vod = get_vod(lib, s->vod_id);
  if (vod && !has_player(vod->platform) && !vod->media) remove_vod_media_files(storage, s->vod_id);
}

}  // namespace larkspool
