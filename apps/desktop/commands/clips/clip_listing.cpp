#include "apps/desktop/commands/clips/clip_listing.h"

#include <exception>

#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/lanes/clip_lane.h"
#include "apps/desktop/runtime.h"
#include "core/clips/clip_json.h"
#include "core/clips/read.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool_lib {
namespace fs = std::filesystem;

bool needs_clip_thumbnail(const larkspool::Library& lib, const fs::path& storage, const std::set<fs::path>& being_made,
                          const larkspool::Clip& clip) {
  if (clip.status != larkspool::ClipStatus::Ready || !clip.file_path) return false;
  fs::path file(*clip.file_path);
  std::string ext = file.extension().string();
  if (ext.empty()) return false;
  if (larkspool::ascii_equal_nocase(ext, ".m4a") || larkspool::ascii_equal_nocase(ext, ".wav")) return false;
  if (being_made.contains(file)) return false;
  std::error_code ec;
  if (fs::exists(larkspool::clip_thumb_path(storage, clip.id), ec) || ec) return false;
  try {
    return is_plain_bar_clip(lib, clip.id) == true;
  } catch (const std::exception&) {
    return false;
  }
}

void queue_clip_thumbnails(AppState& state, const std::vector<PictureWanted>& wanted) {
  std::vector<ClipPicture> batch;
  {
    auto making = state.jobs->pictures_being_made.lock();
    for (const auto& [clip, file] : wanted)
      if (making->insert(file).second) batch.push_back({clip, file});
  }
  if (!batch.empty()) push_job(state.jobs->clip_pictures, std::move(batch));
}

namespace {

// The bar's clips, hidden ones included, in bar order, written straight into the answer's
// text; the pictures they lack are queued.
template <class Read>
JsonText list_bar(AppState& state, Read read_bar) {
  const fs::path storage = state.folders.storage;
  auto [answer, wanted] = TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](larkspool::Library& lib) {
      std::pair<JsonText, std::vector<PictureWanted>> out;
      auto clips = read_bar(lib);
      const std::set<fs::path> making = *state.jobs->pictures_being_made.lock();
      larkspool::JsonWriter w;
      w.open_array();
      for (const larkspool::Clip& c : clips) {
        if (needs_clip_thumbnail(lib, storage, making, c)) out.second.emplace_back(c.id, fs::path(*c.file_path));
        larkspool::write_clip_json(w, c);
      }
      w.close_array();
      out.first.text = w.take();
      return out;
    });
  });
  queue_clip_thumbnails(state, wanted);
  return std::move(answer);
}

}  // namespace

JsonText cmd_list_clips(AppState& state, int64_t vod_id) {
  return list_bar(state, [&](const larkspool::Library& lib) { return larkspool::vod_bar_clips(lib, vod_id); });
}

JsonText cmd_edit_clips(AppState& state, int64_t id) {
  return list_bar(state, [&](const larkspool::Library& lib) { return larkspool::bar_clips(lib, id); });
}

}  // namespace larkspool_lib
