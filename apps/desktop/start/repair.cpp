/*
 * Clears what an earlier run left of its clips: database rows first, then their files, then the
 * listed leftovers, and last the orphaned pictures. sweep_leftovers does all but the pictures
 * under one hold of the write lock, so no other writer comes between those steps. The picture
 * sweep follows the row deletion because it judges each picture by whether its clip's row still
 * exists.
 */
#include "apps/desktop/start/repair.h"

#include "apps/desktop/start/sweeps.h"

#include <system_error>

#include "core/clips/bars.h"
#include "core/clips/leftovers.h"
#include "core/clips/read.h"
#include "core/clips/renders.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

struct HiddenClip {
  int64_t id;
  std::optional<fs::path> file;  // only when its render was never handed out
  bool for_good;
};

void take_listed_leftovers(const larkspool::LibraryFolders& folders) {
  fs::path file = larkspool::leftovers_file(folders);
  std::vector<larkspool::Leftover> listed;
  try {
    if (auto text = larkspool::read_file_if_exists(file)) listed = larkspool::parse_leftovers(*text);
  } catch (const std::exception&) {
    // An unreadable list is started again empty.
  }
  auto list = larkspool::leftovers().lock();
  for (auto& l : listed) {
    // What stays on this list gets deleted, so entries not recognised as files of the clips folder
    // are dropped.
    if (!larkspool::is_library_file(l.path, larkspool::clips_folder(folders))) continue;
    // The list is shared by the process and may already hold the same entry.
    if (std::find(list->entries.begin(), list->entries.end(), l) != list->entries.end()) continue;
    list->entries.push_back(std::move(l));
  }
  list->file = file;
  larkspool::retry_leftover_list(*list);
}

// "{id}.png" with a signed 64-bit decimal id, one sign allowed.
std::optional<int64_t> picture_clip_id(const std::string& name) {
  if (name.size() < 4 || !name.ends_with(".png")) return std::nullopt;
  return whole_id(std::string_view(name).substr(0, name.size() - 4));
}

void sweep_clip_pictures(AppState& state) {
  auto lib = state.write_library.lock();
  std::error_code ec;
  // A folder that cannot be opened ends the loop at once through `ec`, without a throw.
  for (fs::directory_iterator it(larkspool::clip_thumbs_folder(state.folders), ec), end; !ec && it != end;
       it.increment(ec)) {
    // A name that gives no id counts as an orphan too: "42.png" is checked against clip 42,
    // "notes.txt" is removed.
    auto id = picture_clip_id(larkspool::utf8_lossy(it->path().filename().native()));
    bool keep = false;
    try {
      keep = id && larkspool::get_clip(*lib, *id).has_value();
    } catch (const std::exception&) {
    }
    if (keep) continue;
    std::error_code rm;
    // Subfolders are left alone, and a file that will not go does not stop the sweep.
    if (!it->is_directory(rm)) fs::remove(it->path(), rm);
  }
}

}  // namespace

void sweep_leftovers(AppState& state) {
  const fs::path storage = state.folders.storage;
  {
    // Held for this block only, because sweep_clip_pictures locks the same library again.
    auto held = state.write_library.lock();
    Library& lib = *held;
    std::vector<int64_t> hidden_ids = larkspool::hidden_bar_clip_ids(lib);
    std::vector<HiddenClip> hidden;
    // Everything the file deletion needs is gathered now, since the rows that hold it are about to
    // go.
    for (int64_t id : hidden_ids) {
      bool handed_out = larkspool::render_is_handed_out(lib, id);
      auto clip = larkspool::get_clip(lib, id);
      bool for_good = larkspool::render_is_handed_out_for_good(lib, id);
      std::optional<fs::path> file;
      // A render that was handed out gets no path here, so its file is not named for deletion.
      if (clip && clip->file_path && !handed_out) file = fs::path(*clip->file_path);
      hidden.push_back({id, file, for_good});
    }
    larkspool::delete_hidden_bar_clips(lib);
    for (const HiddenClip& c : hidden) larkspool::delete_clip_files(storage, c.id, c.file, c.for_good);

    take_listed_leftovers(state.folders);

    larkspool::requeue_cutting_renders(lib);
  }

  sweep_clip_pictures(state);
}

}  // namespace larkspool::desktop
