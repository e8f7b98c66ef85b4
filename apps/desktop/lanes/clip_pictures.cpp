/*
 * Makes clip pictures in batches, running ffmpeg without the library's lock and taking the lock
 * per clip to decide whether the new picture goes into place. make_clip_pictures does this work
 * and answers the files that failed. run_clip_picture_job then records those with their stamp in
 * pictures_failed and takes the whole batch out of pictures_being_made.
 */
#include "apps/desktop/lanes/clip_pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/messages.h"
#include "core/clips/read.h"
#include "core/error.h"
#include "core/log.h"
#include "core/media/frames.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

std::vector<fs::path> make_clip_pictures(larkspool::Guarded<larkspool::Library>& library,
                                         const std::vector<ClipPicture>& job, const larkspool::CancelFlag& cancel,
                                         const larkspool::Clock& clock) {
  std::vector<fs::path> unmade;
  // The folders are copied, so the lock is held for this one statement.
  larkspool::LibraryFolders folders = library.lock()->folders();
  auto ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(folders));
  if (!ffmpeg) {
    larkspool::log_line(fill_text(jobs_texts::clip_pictures_failed, {larkspool::ffmpeg_missing}));
    return unmade;  // not the files' fault: they are tried again once ffmpeg is there
  }
  for (const ClipPicture& p : job) {
    // Pictures already placed stay, and failures so far are answered. The files not reached are
    // not counted as failed, so they can be tried again.
    if (larkspool::is_set(cancel)) return unmade;
    fs::path picture = larkspool::clip_thumb_path(folders.storage, p.clip);
    // A path ending in 7.png becomes 7.again.png in the same folder, so the rename below replaces
    // the old picture in one step.
    fs::path again = fs::path(picture).replace_extension("again.png");
    std::optional<std::string> failed;
    try {
      larkspool::clip_thumbnail(*ffmpeg, p.file, again, clock);
    } catch (const std::exception& e) {
      failed = larkspool::as_error(e).message();
    }
    // Held from the check to the rename, so the clip cannot change its file in between. If the row
    // cannot be read, current stays false and the new picture is dropped.
    auto lib = library.lock();
    bool current = false;
    try {
      auto clip = larkspool::get_clip(*lib, p.clip);
      current = clip && clip->status == larkspool::ClipStatus::Ready && clip->file_path &&
                fs::path(*clip->file_path) == p.file;
    } catch (const std::exception&) {
    }
    std::error_code ec;
    if (failed) {
      unmade.push_back(p.file);
      fs::remove(again, ec);
      larkspool::log_line(fill_text(jobs_texts::clip_picture_failed, {std::to_string(p.clip), *failed}));
    } else if (!current) {
      fs::remove(again, ec);
    } else if (std::rename(again.c_str(), picture.c_str()) != 0) {
      larkspool::log_line(
          fill_text(jobs_texts::clip_picture_not_placed, {std::to_string(p.clip), std::strerror(errno)}));
    }
  }
  return unmade;
}

void run_clip_picture_job(AppState& state, const std::vector<ClipPicture>& job, const larkspool::CancelFlag& cancel) {
  std::vector<fs::path> unmade = make_clip_pictures(state.write_library, job, cancel, *state.clock);
  // Noted before the files leave the set being made, so no listing finds them in neither.
  {
    auto failed = state.jobs->pictures_failed.lock();
    // A file with no stamp, one that has gone for instance, is not noted.
    for (const fs::path& f : unmade)
      if (auto stamp = file_stamp(f)) (*failed)[f] = *stamp;
  }
  auto making = state.jobs->pictures_being_made.lock();
  for (const ClipPicture& p : job) making->erase(p.file);
}

std::thread start_clip_picture_lane(AppState& state, std::string_view name) {
  AppState* s = &state;  // lives as long as the process
  return state.jobs->clip_pictures.start(
      std::string(name), [jobs = state.jobs] { notify_jobs_changed(*jobs); },
      [s](const std::vector<ClipPicture>& job, const larkspool::CancelFlag& cancel) {
        run_clip_picture_job(*s, job, cancel);
      });
}

}  // namespace larkspool::desktop
