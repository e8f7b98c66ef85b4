/*
 * Gives a clip's rendered file a second, readable name in the clip's own folder. clip_file_state
 * tells whether there is a file to give, clip_handout_name builds the name from the clip's pieces
 * and title, and place_handout turns that name into a path by reusing, linking or copying.
 * handout_file_name wraps it so that a failure still yields a usable path, and note_handed_out
 * then records which kind of path went out. Nothing is kept in memory between calls: earlier
 * hand-outs are recognised by what lies in the folder.
 */
#include "core/clips/handouts.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/renders.h"
#include "core/error.h"
#include "core/file_copy.h"
#include "core/log.h"
#include "core/paths/clip_names.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

// The rendered file's own extension, when its name has one after its first character.
std::optional<std::string> known_ext(const Clip& clip) {
  if (clip.status != ClipStatus::Ready || !clip.file_path) return std::nullopt;
  std::string name = path_text(fs::path(*clip.file_path).filename());
  size_t dot = name.rfind('.');
  // A dot in first place starts a hidden name rather than an extension: ".mov" gives none,
  // "a.b.mp4" gives "mp4".
  if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The date part a name may carry: the first ten characters of the VOD's publication.
std::optional<std::string> vod_date(const Vod& vod) {
  // The publication time wins over the start time. A text such as "2024-05-01T10:00:00Z" becomes
  // "2024-05-01", and a shorter one is taken whole.
  const auto& when = vod.published ? vod.published : vod.started_at;
  if (!when) return std::nullopt;
  return when->substr(0, 10);
}

// Replaces only what follows the last dot, so "a.b.mp4" with "mov" becomes "a.b.mov"; a name
// without a dot gets the extension added.
std::string with_ext(const std::string& name, const std::string& ext) {
  size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + ext;
}

// Throws when the clip, or the VOD of a single plain piece, is not there; clip_handout_name turns
// that into a fixed name.
std::string name_of(const Library& lib, bool intermediate, int64_t id) {
  auto clip = get_clip(lib, id);
  if (!clip) throw Error("no clip");
  auto ext = known_ext(*clip);
  auto pieces = clip_pieces(lib, id);
  // An edit is named by its title however few pieces it has; a clip on a bar playing one
  // plain piece is named by its stream and times.
  bool on_bar = clip->bar.kind != ClipBar::Kind::None;
  if (on_bar && pieces.size() == 1 && pieces[0].struck.empty() && !pieces[0].group) {
    const Piece& p = pieces[0];
    auto vod = get_vod(lib, p.vod_id);
    if (!vod) throw Error("no VOD");
    auto date = vod_date(*vod);
    std::string name = clip_file_name(date ? std::optional<std::string_view>(*date) : std::nullopt, vod->title,
                                      vod->audio_only, p.start, p.end, intermediate);
    return ext ? with_ext(name, *ext) : name;
  }
  // Matters only when the rendered file gives no extension. One piece with video settles it, and a
  // VOD that cannot be read counts as having video, so the container chosen can hold a picture.
  bool sound_only = true;
  for (const Piece& p : pieces) {
    std::optional<Vod> vod;
    try {
      vod = get_vod(lib, p.vod_id);
    } catch (const std::exception&) {
    }
    if (!vod || !vod->audio_only) {
      sound_only = false;
      break;
    }
  }
  std::string title = clip_title(lib, id).value_or("");
  std::string e = ext ? *ext : sound_only ? (intermediate ? "wav" : "m4a") : (intermediate ? "mov" : "mp4");
  return safe_file_name(title) + "." + e;
}

struct stat_result {
  bool ok = false;
  struct stat st {};
};
// Without `follow` a symbolic link is looked at itself, so even a dangling one counts as something
// lying at the path.
stat_result look(const fs::path& p, bool follow) {
  stat_result r;
  r.ok = (follow ? ::stat(p.c_str(), &r.st) : ::lstat(p.c_str(), &r.st)) == 0;
  return r;
}

// An earlier hand-out of this very file: both regular, same size and modification time.
bool same_file(const fs::path& target, const fs::path& file) {
  // The target is not followed, so a link placed under the name is never taken for an earlier
  // hand-out. A hard link matches because it shares the inode, a copy because copy_into_place
  // gives it the file's modification time.
  auto t = look(target, false), f = look(file, false);
  if (!t.ok || !f.ok || !S_ISREG(t.st.st_mode) || !S_ISREG(f.st.st_mode)) return false;
  return t.st.st_size == f.st.st_size && t.st.st_mtim.tv_sec == f.st.st_mtim.tv_sec &&
         t.st.st_mtim.tv_nsec == f.st.st_mtim.tv_nsec;
}

[[noreturn]] void fail_errno(std::string what, int err) {
  throw Error(std::move(what) + ": " + std::generic_category().message(err));
}

// The temporary lies in the target's own folder, which keeps the final rename within one
// directory.
fs::path copy_into_place(const fs::path& folder, const fs::path& file, const fs::path& target) {
  fs::path temporary = folder / ("." + target.filename().native() + ".part");
  // A temporary left by a failed copy is ours to replace; whatever lies there is removed,
  // never followed, and the copy goes into a file made new.
  ::unlink(temporary.c_str());
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail_errno("copy " + path_text(file), errno);
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    // Kept before close, which may overwrite errno.
    int err = errno;
    ::close(in);
    fail_errno("copy " + path_text(file), err);
  }
  int err = copy_contents(in, out);
  struct stat st {};
  if (err == 0 && ::fstat(in, &st) == 0) {
    // The access time is left alone and the modification time carried over. same_file compares it,
    // so without this step the next hand-out would not know the copy and would make a numbered
    // one.
    struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (::futimens(out, times) != 0) err = errno;
  }
  ::close(in);
  // Closing can report a write error that came late. The first error is the one kept, and any
  // error stops the copy from getting its final name.
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) fail_errno("copy " + path_text(file), err);
  // Fails instead of replacing when something took the name after place_handout looked. The
  // temporary then stays until the next copy to the same name removes it.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    fail_errno("move the copy into place", errno);
  return target;
}

}  // namespace

// A database error becomes a Failed state with its message, so callers need not catch what
// get_clip throws.
ClipFileState clip_file_state(const Library& lib, int64_t clip) {
  using Kind = ClipFileState::Kind;
  std::optional<Clip> found;
  try {
    found = get_clip(lib, clip);
  } catch (const std::exception& e) {
    return {Kind::Failed, {}, as_error(e).message()};
  }
  if (!found) return {Kind::Failed, {}, std::string(clips_texts::clip_gone)};
  switch (found->status) {
    case ClipStatus::Waiting:
    case ClipStatus::Cutting:
      return {Kind::NotMade, {}, {}};
    case ClipStatus::Ready: {
      struct stat st;
      // The row saying Ready is not enough: the file may have been deleted since, so it must be a
      // regular file on disk now.
      if (found->file_path && ::stat(found->file_path->c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return {Kind::Made, *found->file_path, {}};
      return {Kind::Failed, {}, std::string(clips_texts::clip_file_gone)};
    }
    case ClipStatus::Error:
      break;
  }
  return {Kind::Failed, {}, found->error ? *found->error : std::string(clips_texts::render_error_unknown)};
}

std::string clip_handout_name(const Library& lib, bool intermediate, int64_t clip) {
  try {
    return name_of(lib, intermediate, clip);
  } catch (const std::exception&) {
    return intermediate ? "Clip.mov" : "Clip.mp4";
  }
}

// Tries names until one is free or already holds this file. If "Run.mp4" holds an older render,
// "Run (2).mp4" is tried, then "Run (3).mp4".
fs::path place_handout(const fs::path& storage, int64_t clip, const fs::path& file, std::string_view wanted,
                       bool copy_allowed) {
  fs::path folder = clip_folder(storage, clip);
  std::string name(wanted);
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (uint64_t n = 1;; ++n) {
    fs::path target = folder / (n == 1 ? name : stem + " (" + std::to_string(n) + ")." + ext);
    if (look(target, false).ok) {
      if (same_file(target, file)) return target;
      continue;
    }
    std::error_code ec;
    // Reached only with a free name, so reusing an earlier hand-out changes nothing on disk.
    fs::create_directories(folder, ec);
    if (ec) throw Error("create " + path_text(folder) + ": " + ec.message());
    // A hard link cannot cross file systems, and some do not offer it at all; the copy below is
    // for these cases.
    if (::link(file.c_str(), target.c_str()) == 0) return target;
    int err = errno;
    if (!copy_allowed) {
      ::rmdir(folder.c_str());  // only when left empty
      fail_errno("link " + path_text(target), err);
    }
    return copy_into_place(folder, file, target);
  }
}

fs::path handout_file_name(const fs::path& storage, int64_t clip, const fs::path& file, std::string_view wanted) {
  try {
    return place_handout(storage, clip, file, wanted, true);
  } catch (const std::exception& e) {
    log_line(fill_text(clips_texts::handout_failed, {id_text(clip), wanted, as_error(e).message()}));
    return file;
  }
}

// A path outside the clip's folder, such as the rendered file that handout_file_name answers after
// an error, is marked for good.
void note_handed_out(const Library& lib, const fs::path& storage, int64_t clip, const fs::path& handed) {
  if (is_within(handed, clip_folder(storage, clip))) set_render_handed_out(lib, clip);
  else set_render_handed_out_for_good(lib, clip);
}

}  // namespace larkspool
