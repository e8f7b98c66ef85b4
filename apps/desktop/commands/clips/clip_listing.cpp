#include "apps/desktop/commands/clips/clip_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

ClipPicturesOnDisk::ClipPicturesOnDisk(fs::path storage) : storage_(std::move(storage)) {
  const fs::path folder = larkspool::clip_thumb_path(storage_, 0).parent_path();
  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // No folder yet: no picture exists, as a look at each would say.
  if (folder_ < 0) no_folder_ = errno == ENOENT || errno == ENOTDIR;
}

ClipPicturesOnDisk::~ClipPicturesOnDisk() {
  if (folder_ >= 0) close(folder_);
}

std::optional<bool> ClipPicturesOnDisk::has(int64_t clip) const {
  if (no_folder_) return false;
  if (folder_ < 0) {
    std::error_code ec;
    bool found = fs::exists(larkspool::clip_thumb_path(storage_, clip), ec);
    if (ec) return std::nullopt;
    return found;
  }
  struct stat st;
  if (fstatat(folder_, larkspool::clip_thumb_name(clip).c_str(), &st, 0) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::nullopt;
}

bool needs_clip_thumbnail(const larkspool::Library& lib, const ClipPicturesOnDisk& pictures,
                          const std::set<fs::path>& being_made, const larkspool::Clip& clip) {
  if (clip.status != larkspool::ClipStatus::Ready || !clip.file_path) return false;
  fs::path file(*clip.file_path);
  std::string ext = file.extension().string();
  if (ext.empty()) return false;
  if (larkspool::ascii_equal_nocase(ext, ".m4a") || larkspool::ascii_equal_nocase(ext, ".wav")) return false;
  if (being_made.contains(file)) return false;
  if (pictures.has(clip.id) != false) return false;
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
      const ClipPicturesOnDisk pictures(storage);
      larkspool::JsonWriter w;
      w.open_array();
      for (const larkspool::Clip& c : clips) {
        if (needs_clip_thumbnail(lib, pictures, making, c)) out.second.emplace_back(c.id, fs::path(*c.file_path));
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
