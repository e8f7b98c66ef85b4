// Walkers and removers: every failure is skipped, so a file that vanishes or cannot be
// removed is simply left for a later pass.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <charconv>

#include "core/files.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool {

namespace {
// Visits one level only. A folder that cannot be opened gives no calls, and a read error part way
// ends the walk early, so callers act on what was seen and never learn of the rest.
template <class F>
void each_entry(const fs::path& folder, F&& f) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    f(it->path(), utf8_lossy(it->path().filename().native()));
  }
}
// Uses stat, so a link to a regular file passes, while a folder or a dangling link does not.
bool is_regular_followed(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void remove_vod_thumbs(const fs::path& thumbs, int64_t vod) {
  std::string id = id_text(vod);
  each_entry(thumbs, [&](const fs::path& p, const std::string& name) {
    if (!thumb_mime_type(name)) return;
    // The id is the text ahead of the first '-' or '.', compared whole: "12.jpg" and "12-3.jpg"
    // both give "12", but "123.jpg" gives "123" and stays when VOD 12 is cleared.
    if (name.substr(0, name.find_first_of("-.")) == id) remove_quietly(p);
  });
}

void tidy_media_folder(const fs::path& base, const std::vector<int64_t>& vods) {
  each_entry(base / layout::media, [&](const fs::path& p, const std::string& name) {
    auto id = media_name_vod_id(name);
    if (!id) return;
    // `vods` lists the ids to keep, so with an empty list each regular file whose name carries a
    // VOD id is removed.
    for (int64_t v : vods)
      if (v == *id) return;
    if (is_regular_followed(p)) remove_quietly(p);
  });
}

void remove_vod_files_in(const fs::path& folder, int64_t vod) {
  each_entry(folder, [&](const fs::path& p, const std::string& name) {
    // An empty optional never equals a number, so a name without a VOD id is left alone.
    if (media_name_vod_id(name) == vod) remove_quietly(p);
  });
}

void remove_vod_media_files(const fs::path& base, int64_t vod) { remove_vod_files_in(base / layout::media, vod); }
void remove_vod_work_files(const fs::path& base, int64_t vod) { remove_vod_files_in(base / layout::work, vod); }

void remove_matching_entries(const fs::path& folder, std::string_view prefix) {
  each_entry(folder, [&](const fs::path& p, const std::string& name) {
    // The name must be longer than the prefix, since the character just after it is read next.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return;
    char next = name[prefix.size()];
    // The separator keeps ids apart: a prefix "7-3" takes "7-3.m4a" but not "7-30.m4a".
    if ((next == '.' || next == '-') && is_regular_followed(p)) remove_quietly(p);
  });
}

// The file name serves as a prefix because the same path is the downloader's output base, to which
// an extension is added.
void remove_stretch_audio(const fs::path& folder, int64_t vod, int64_t stretch) {
  remove_matching_entries(folder / layout::work, stretch_audio_path(folder, vod, stretch).filename().native());
}

void remove_vod_storyboards(const fs::path& storyboards, int64_t vod) {
  each_entry(storyboards, [&](const fs::path& p, const std::string& name) {
    if (storyboard_vod_id(name) == vod) remove_quietly(p);
  });
}

namespace {
// A download cut short: "{id}.…part", a regular file itself (links not followed).
template <class F>
void each_part_file(const fs::path& folder, F&& f) {
  for (std::string_view sub : {layout::media, layout::work}) {
    each_entry(folder / sub, [&](const fs::path& p, const std::string& name) {
      // The length test comes first because `size() - 5` would wrap round for a shorter name and
      // make compare throw.
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".part") != 0) return;
      struct stat st;
      if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
      f(p, std::string_view(name).substr(0, name.find('.')), uint64_t(st.st_size));
    });
  }
}
}  // namespace

std::optional<fs::path> largest_part_file(const fs::path& folder, int64_t vod) {
  const std::string id = id_text(vod);
  std::optional<fs::path> best;
  uint64_t best_size = 0;
  each_part_file(folder, [&](const fs::path& p, std::string_view of, uint64_t size) {
    if (of != id) return;
    // On equal sizes the later file wins, and since media is walked before work, a tie between the
    // two goes to work.
    if (!best || size >= best_size) {
      best = p;
      best_size = size;
    }
  });
  return best;
}

std::unordered_set<int64_t> vods_with_part_files(const fs::path& folder) {
  std::unordered_set<int64_t> out;
  each_part_file(folder, [&](const fs::path&, std::string_view of, uint64_t) {
    int64_t vod;
    auto [end, ec] = std::from_chars(of.data(), of.data() + of.size(), vod);
    // `vod` is read only once parsing has succeeded. The whole text must be the number, so "12-3"
    // is refused, and it must equal what id_text writes, which keeps this in step with the text
    // comparison in largest_part_file.
    if (ec == std::errc() && end == of.data() + of.size() && id_text(vod) == of) out.insert(vod);
  });
  return out;
}

std::vector<FootageFile> vod_footage_files(const fs::path& footage, int64_t vod) {
  std::vector<FootageFile> out;
  each_entry(footage, [&](const fs::path& p, const std::string& name) {
    // Looks for ".part" anywhere, not just at the end, so "a.part-1" is passed over as well.
    if (name.find(".part") != std::string::npos || !is_regular_followed(p)) return;
    auto f = parse_footage_name(p);
    if (f && f->vod == vod) out.push_back({p, f->start, f->end});
  });
  return out;
}

void touch_access_time(const fs::path& path, std::chrono::system_clock::time_point when) {
  // Without O_CREAT or O_TRUNC, a missing file stays missing and an existing one keeps its
  // contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = ns % 1'000'000'000;
  // Division rounds towards zero, so a time before 1970 leaves negative nanoseconds, which
  // futimens refuses. For -1.5 s, -1 and -500'000'000 become -2 and 500'000'000.
  if (times[0].tv_nsec < 0) {
    times[0].tv_nsec += 1'000'000'000;
    times[0].tv_sec -= 1;
  }
  times[1].tv_sec = 0;
  // UTIME_OMIT leaves the modification time as it was.
  times[1].tv_nsec = UTIME_OMIT;
  ::futimens(fd, times);
  ::close(fd);
}

}  // namespace larkspool
