/*
 * Answers the clips of a bar as JSON text and queues pictures for those that lack one. list_bar
 * does the work for both commands: on the blocking pool it goes through the clips once, asks
 * needs_clip_thumbnail about each and writes it into the answer. That check asks a
 * ClipPicturesOnDisk, made once per listing, which looks at single files, reads the whole folder
 * or reuses names kept by an earlier listing. The wanted pictures are queued after the library
 * read has ended.
 */
#include "apps/desktop/commands/clips/clip_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>

#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/lanes/clip_lane.h"
#include "apps/desktop/runtime.h"
#include "core/clips/clip_json.h"
#include "core/clips/read.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
// Short bars look at each picture; reading the folder pays once a bar is longer.
constexpr int kLooksBeforeReading = 32;
}  // namespace

// looks_ starts at the limit when more clips than that are expected, so the first has() already
// goes over it: with 33 expected, the first call counts 33 and reads the folder; with 32, looks_
// starts at 0 and only a 33rd call would.
ClipPicturesOnDisk::ClipPicturesOnDisk(fs::path storage, int64_t expected,
                                       larkspool::Guarded<std::shared_ptr<const PictureFolderNames>>* kept)
    : storage_(std::move(storage)), looks_(expected > kLooksBeforeReading ? kLooksBeforeReading : 0), kept_(kept) {
  const fs::path folder = larkspool::clip_thumb_path(storage_, 0).parent_path();
  // O_PATH gives a handle good only for lookups relative to it, so opening needs no read
  // permission on the folder; read_folder opens it again to list it.
  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // No folder yet: no picture exists, as a look at each would say.
  if (folder_ < 0) {
    no_folder_ = errno == ENOENT || errno == ENOTDIR;
    return;
  }
  if (!kept_) return;
  auto stamp = larkspool::folder_stamp(folder_);
  if (!stamp) return;
  // Copies the shared pointer under the lock, so the names stay alive here even if another listing
  // replaces the kept ones.
  std::shared_ptr<const PictureFolderNames> last = *kept_->lock();
  if (last && last->stamp == *stamp) {
    names_ = std::move(last);
    tried_ = true;
    return;
  }
  if (larkspool::still_enough_to_keep(*stamp)) stamp_ = stamp;
}

ClipPicturesOnDisk::~ClipPicturesOnDisk() {
  if (folder_ >= 0) close(folder_);
}

std::optional<bool> ClipPicturesOnDisk::has(int64_t clip) const {
  if (no_folder_) return false;
  // The folder read is tried once: when it fails, names_ stays null and later calls fall through
  // to look().
  if (folder_ >= 0 && !tried_ && ++looks_ > kLooksBeforeReading) {
    tried_ = true;
    read_folder();
  }
  if (names_) {
    if (std::binary_search(names_->files.begin(), names_->files.end(), clip)) return true;
    // A name in others was a link or of unknown type, so only a look can tell whether a file
    // stands behind it.
    if (!std::binary_search(names_->others.begin(), names_->others.end(), clip)) return false;
  }
  return look(clip);
}

std::optional<bool> ClipPicturesOnDisk::look(int64_t clip) const {
  if (folder_ < 0) {
    std::error_code ec;
    bool found = fs::exists(larkspool::clip_thumb_path(storage_, clip), ec);
    if (ec) return std::nullopt;
    return found;
  }
  struct stat st;
  // Flag 0 follows links, so a link to a missing file gives ENOENT and counts as no picture.
  if (fstatat(folder_, larkspool::clip_thumb_name(clip).c_str(), &st, 0) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::nullopt;
}

// A folder that cannot be read leaves every picture to its own look.
void ClipPicturesOnDisk::read_folder() const {
  int fd = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  auto names = std::make_shared<PictureFolderNames>();
  // readdir returns null both at the end and on an error; errno, cleared first, tells them apart,
  // and a list cut short is thrown away.
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    int64_t clip = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), clip);
    // The number must give back the exact name through clip_thumb_name, which leaves out other
    // files that merely start with digits.
    if (ec != std::errc() || end == name.data() || larkspool::clip_thumb_name(clip) != name) continue;
    (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN ? names->others : names->files).push_back(clip);
  }
  bool failed = errno != 0;
  closedir(dir);
  if (failed) return;
  std::sort(names->files.begin(), names->files.end());
  std::sort(names->others.begin(), names->others.end());
  if (stamp_) names->stamp = *stamp_;
  names_ = std::move(names);
  if (stamp_) *kept_->lock() = names_;
}

namespace {
// fs::path(path).extension(), without making the path.
std::string_view extension_of(std::string_view path) {
  // "/v/a.b.mp4" gives ".mp4"; "/v.1/clip" and "/v/.mp4" give nothing, since only the last name
  // counts and a leading dot starts no extension.
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}
}  // namespace

bool needs_clip_thumbnail(const larkspool::Library& lib, const ClipPicturesOnDisk& pictures,
                          const std::set<fs::path>& being_made, const larkspool::Clip& clip) {
  if (clip.status != larkspool::ClipStatus::Ready || !clip.file_path) return false;
  std::string_view ext = extension_of(*clip.file_path);
  if (ext.empty()) return false;
  if (larkspool::ascii_equal_nocase(ext, ".m4a") || larkspool::ascii_equal_nocase(ext, ".wav")) return false;
  if (!being_made.empty() && being_made.contains(fs::path(*clip.file_path))) return false;
  // An unknown answer (none) also differs from false, so a picture is wanted only when it was
  // found to be absent.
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
    // insert tells whether the file was new, so of several listings at once only one queues it;
    // the lock is let go before the job is pushed.
    auto making = state.jobs->pictures_being_made.lock();
    for (const auto& [clip, file] : wanted)
      if (making->insert(file).second) batch.push_back({clip, file});
  }
  if (!batch.empty()) push_job(state.jobs->clip_pictures, std::move(batch));
}

namespace {

// The files being made, and those whose picture failed and that have not changed since.
std::set<fs::path> files_not_to_hand(AppState& state) {
  std::set<fs::path> out = *state.jobs->pictures_being_made.lock();
  auto failed = state.jobs->pictures_failed.lock();
  for (auto it = failed->begin(); it != failed->end();) {
    if (file_stamp(it->first) == it->second) {
      out.insert(it->first);
      ++it;
    } else {
      it = failed->erase(it);  // changed or gone: it may be tried again
    }
  }
  return out;
}

// Room for a clip's record in the answer, with a long title or path. Growing a long answer
// step by step costs several times what writing it does; room never written costs nothing.
constexpr size_t kClipRecordRoom = 512;

// The bar's clips, hidden ones included, in bar order, written into the answer's text as
// they are read; the pictures they lack are queued.
template <class Count, class Read>
JsonText list_bar(AppState& state, Count count, Read each_clip) {
  const fs::path storage = state.folders.storage;
  auto [answer, wanted] = TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](larkspool::Library& lib) {
      std::pair<JsonText, std::vector<PictureWanted>> out;
      const std::set<fs::path> making = files_not_to_hand(state);
      const int64_t clips = count(lib);
      const ClipPicturesOnDisk pictures(storage, clips, &state.jobs->picture_folder_names);
      larkspool::JsonWriter w;
      // Ten clips reserve 5122 bytes, 2 of them for the brackets.
      w.reserve(size_t(clips) * kClipRecordRoom + 2);
      w.open_array();
      each_clip(lib, [&](const larkspool::Clip& c) {
        if (needs_clip_thumbnail(lib, pictures, making, c)) out.second.emplace_back(c.id, fs::path(*c.file_path));
        larkspool::write_clip_json(w, c);
      });
      w.close_array();
      out.first.text = w.take();
      return out;
    });
  });
  queue_clip_thumbnails(state, wanted);
  // A structured binding is not moved on return by itself; without std::move the whole text would
  // be copied.
  return std::move(answer);
}

}  // namespace

JsonText cmd_list_clips(AppState& state, int64_t vod_id) {
  return list_bar(
      state, [&](const larkspool::Library& lib) { return larkspool::count_vod_bar_clips(lib, vod_id); },
      [&](const larkspool::Library& lib, const auto& each) { larkspool::each_vod_bar_clip(lib, vod_id, each); });
}

JsonText cmd_edit_clips(AppState& state, int64_t id) {
  return list_bar(
      state, [&](const larkspool::Library& lib) { return larkspool::count_bar_clips(lib, id); },
      [&](const larkspool::Library& lib, const auto& each) { larkspool::each_bar_clip(lib, id, each); });
}

}  // namespace larkspool::desktop
