#pragma once
// The clips on a VOD's bar, read on the blocking pool through the readers' connection
// (never under the library's lock), and the pictures they still lack queued on the picture
// lane: each file once, however many listings ask at the same time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

using PictureWanted = std::pair<int64_t, std::filesystem::path>;  // clip, its rendered file

// The clip pictures on disk, each looked at relative to their folder, opened once per listing,
// rather than through its whole path. Past the first few, the folder is read once instead:
// a look at each file is a system call, and a long bar makes a thousand of them. A listing
// that knows it asks about more than those few (`expected`) has the folder read at once.
// Given `kept`, a folder read is kept there against the folder's stamp
// (core/paths/folder_stamp.h), and a later listing whose folder has the same stamp takes its
// names from it without reading the folder.
class ClipPicturesOnDisk {
public:
  explicit ClipPicturesOnDisk(std::filesystem::path storage, int64_t expected = 0,
                              larkspool::Guarded<std::shared_ptr<const PictureFolderNames>>* kept = nullptr);
  ~ClipPicturesOnDisk();
  ClipPicturesOnDisk(const ClipPicturesOnDisk&) = delete;
  ClipPicturesOnDisk& operator=(const ClipPicturesOnDisk&) = delete;
  // Whether the clip's picture exists (a link is followed); none when that cannot be told.
  std::optional<bool> has(int64_t clip) const;

private:
  std::optional<bool> look(int64_t clip) const;
  void read_folder() const;

  std::filesystem::path storage_;
  int folder_ = -1;
  bool no_folder_ = false;
  mutable int looks_ = 0;
  mutable bool tried_ = false;
  larkspool::Guarded<std::shared_ptr<const PictureFolderNames>>* kept_ = nullptr;
  // The folder's stamp when the listing opened it; none when it could not be read or the
  // folder changed too lately for a read of it to be kept.
  std::optional<larkspool::FolderStamp> stamp_;
  // Once the folder is read, or its kept read taken: its names.
  mutable std::shared_ptr<const PictureFolderNames> names_;
};

// A ready plain bar clip with a picture file of its own to come: not sound only, not being
// made, none on disk yet. False whenever that cannot be told.
bool needs_clip_thumbnail(const larkspool::Library& lib, const ClipPicturesOnDisk& pictures,
                          const std::set<std::filesystem::path>& being_made, const larkspool::Clip& clip);
// Queues, as one batch, the files not being made yet.
void queue_clip_thumbnails(AppState& state, const std::vector<PictureWanted>& wanted);

JsonText cmd_list_clips(AppState& state, int64_t vod_id);
// The clips on an edit's bar, by the edit's clip id.
JsonText cmd_edit_clips(AppState& state, int64_t id);

}  // namespace larkspool::desktop
