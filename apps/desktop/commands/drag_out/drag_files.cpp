/*
 * Answers a drag source's questions about its files: their state, their type, and how to copy one.
 * clip_drag_states looks at all clips of a drag in one pass, giving one entry per hand-out in
 * order. Each DragFileProvider calls a shared check that returns such a list and picks its own
 * entry by index, so order and length must match the providers.
 */
#include "apps/desktop/commands/drag_out/drag_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <system_error>

#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/messages.h"
#include "core/clips/handouts.h"
#include "core/clips/messages.h"
#include "core/clips/renders.h"
#include "core/error.h"
#include "core/file_copy.h"
#include "core/log.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

std::vector<dragndrop::FileStatus> clip_drag_states(ClipDrag& drag) {
  AppState& state = *drag.state;
  std::vector<dragndrop::FileStatus> out;
  for (const Handout& h : drag.handouts) {
    // Pending is the answer unless the lambda replaces it, which covers both an unmade clip and a
    // lock that could not be had. The entry is pushed either way, keeping later indexes right.
    dragndrop::FileStatus entry = dragndrop::Pending{};
    with_library_briefly(state, [&](larkspool::Library& lib) {
      larkspool::ClipFileState s = larkspool::clip_file_state(lib, h.clip);
      if (s.kind == larkspool::ClipFileState::Kind::NotMade) return;
      if (s.kind == larkspool::ClipFileState::Kind::Failed) {
        entry = dragndrop::Failed{s.message};
        return;
      }
      // The render's own file is the fallback: if placing the named hand-out fails, the failure is
      // logged and the drag still has a file to give.
      fs::path handed = s.file;
      try {
        handed = larkspool::place_handout(state.folders.storage, h.clip, s.file, h.name, false);
      } catch (const std::exception& e) {
        larkspool::log_line(
            larkspool::fill_text(larkspool::clips_texts::handout_failed,
                                 {larkspool::id_text(h.clip), h.name, larkspool::as_error(e).message()}));
      }
      // A path outside the clip's folder means the render's own file is going out, so that is
      // recorded for good. Failing to record it is logged and does not withhold the file.
      if (!larkspool::is_within(handed, larkspool::clip_folder(state.folders.storage, h.clip))) {
        try {
          larkspool::set_render_handed_out_for_good(lib, h.clip);
        } catch (const std::exception& e) {
          larkspool::log_line(larkspool::fill_text(texts::handed_out_not_noted,
                                                   {larkspool::id_text(h.clip), larkspool::as_error(e).message()}));
        }
      }
      entry = dragndrop::Ready{handed};
    });
    out.push_back(std::move(entry));
  }
  return out;
}

DragFileProvider::DragFileProvider(std::shared_ptr<AppState> state, std::optional<int64_t> watched_job,
                                   std::string name, StateCheck check, MakingCallback making, size_t index)
    : state_(std::move(state)),
      watched_job_(watched_job),
      name_(std::move(name)),
      check_(std::move(check)),
      making_(std::move(making)),
      index_(index) {}

fs::path DragFileProvider::path() const { return name_; }

dragndrop::FileStatus DragFileProvider::status() const {
  std::vector<dragndrop::FileStatus> all = (*check_)();
  // A list shorter than expected is reported as a clip that is gone, not read past its end.
  if (index_ >= all.size()) return dragndrop::Failed{std::string(larkspool::clips_texts::clip_gone)};
  dragndrop::FileStatus s = std::move(all[index_]);
  if (std::holds_alternative<dragndrop::Pending>(s) && watched_job_) {
    auto report = *state_->jobs->slots[clip_slot].lock();
    // The slot may hold another job by now, so the id must match before its progress is used. A
    // progress of NaN or infinity is dropped, leaving plain Pending.
    if (report && report->id == *watched_job_ && std::isfinite(report->progress))
      return dragndrop::Pending{report->progress};
  }
  return s;
}

// The last dot decides and case is ignored: "Talk.MP4" gives "public.mpeg-4". A name without a
// dot, or with its only dot in front like ".mp4", gives "public.data".
std::string type_identifier_of(const std::string& name) {
  std::string file = fs::path(name).filename().native();
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return "public.data";
  std::string ext = file.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (ext == "mp4") return "public.mpeg-4";
  if (ext == "m4a") return "public.mpeg-4-audio";
  if (ext == "mov") return "com.apple.quicktime-movie";
  if (ext == "wav") return "com.microsoft.waveform-audio";
  return "public.data";
}

std::string DragFileProvider::type_identifier() const { return type_identifier_of(name_); }

void DragFileProvider::copy(const fs::path& from, const fs::path& to) const {
  auto os_error = [](int err, const std::string& what) {
    return larkspool::Error(what + ": " + std::generic_category().message(err));
  };
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw os_error(errno, "open " + larkspool::path_text(from));
  // O_EXCL makes an existing target an error, so a copy never overwrites a file.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    // Saved first, because closing the other descriptor may change errno.
    int err = errno;
    ::close(in);
    throw os_error(err, "create " + larkspool::path_text(to));
  }
  int err = larkspool::copy_contents(in, out);
  ::close(in);
  if (err != 0) {
    struct stat mine, there;
    // The partial copy is removed only if the name still leads to the very file created here,
    // compared by device and inode. The descriptor stays open until then, so the inode number
    // cannot be reused meanwhile.
    if (::fstat(out, &mine) == 0 && ::lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
      ::unlink(to.c_str());
    ::close(out);
    throw os_error(err, "copy to " + larkspool::path_text(to));
  }
  // Some file systems report a failed write only on close, so its result counts as part of the
  // copy.
  if (::close(out) != 0) throw os_error(errno, "copy to " + larkspool::path_text(to));
}

void DragFileProvider::making() const { (*making_)(); }

dragndrop::SharedFiles drag_files(std::vector<std::shared_ptr<const dragndrop::FileProvider>> providers,
                                  StateCheck check) {
  return std::make_shared<const dragndrop::DragFiles>(std::move(providers), [check] { return (*check)(); });
}

}  // namespace larkspool::desktop
