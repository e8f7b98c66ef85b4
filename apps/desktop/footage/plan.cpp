// Which files show a VOD's time range: its own file, else its ready bar clips and footage
// sections, and the growing download as far as it has come.
#include <variant>

#include "apps/desktop/footage/footage.h"
#include "core/clips/video_source.h"
#include "core/paths/paths.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

// Seconds. Times nearer than this count as meeting, so rounding leaves neither slivers nor false
// gaps.
constexpr double slack = 0.001;

// A section that starts after 0 is relied on only from 10 s in: its first key frame may come late.
double usable_start(double start) { return start > 0 ? start + 10 : 0; }

larkspool::VideoSource video_source(AppState& state, const larkspool::Library& lib, int64_t vod) {
  try {
    return larkspool::vod_video_file(lib, larkspool::footage_folder(state.folders), vod);
  } catch (const std::exception&) {
    return larkspool::VideoGone{};  // a failed read plans like a missing VOD
  }
}

// The sweep reads age from the access time, so use is recorded here by the same clock rather than
// left to the file system.
void touch(AppState& state, const fs::path& file) { larkspool::touch_access_time(file, state.clock->wall_now()); }

bool same_file(const std::string& a, const fs::path& b) {
  return fs::path(a).lexically_normal() == b.lexically_normal();
}

}  // namespace

// A single file must do for the whole range, tried in order: the VOD's own file, taken without a
// range check, then the pieces, then the growing download.
std::optional<FootageSource> find_footage(AppState& state, const larkspool::Library& lib, int64_t vod, double from,
                                          double to) {
  larkspool::VideoSource source = video_source(state, lib, vod);
  if (const auto* own = std::get_if<fs::path>(&source)) return FootageSource{own->native(), std::nullopt, 0};
  if (const auto* pieces = std::get_if<std::vector<larkspool::VideoPiece>>(&source)) {
    for (const larkspool::VideoPiece& p : *pieces) {
      if (!(p.start <= from + slack && p.end >= to - slack)) continue;
      if (p.key) touch(state, p.path);
      return FootageSource{p.path.native(), p.key, p.file_start};
    }
  }
  auto fetch = state.jobs->footage.fetch.lock();
  if (!*fetch || (*fetch)->vod_id != vod) return std::nullopt;
  const FootageFetch& f = **fetch;
  // With a section of 100 to 400 that has reached 251, data counts up to 250. A request for 120 to
  // 200 succeeds; 105 to 200 fails because the section is relied on only from 110, and 120 to 300
  // fails because it runs past 250.
  double covered = std::min({f.usable - 1, f.end, to});
  if (covered > from + slack && from + slack >= usable_start(f.start) && covered >= to - slack) {
    std::string name = footage_name(vod, f.start, f.end);
    return FootageSource{footage_address(state, name), name, f.start};
  }
  return std::nullopt;
}

std::vector<FootageSection> plan_footage(AppState& state, const larkspool::Library& lib, int64_t vod, double from,
                                         double to) {
  // Copied, so the lock is not held through the file work below.
  std::optional<FootageFetch> fetch = *state.jobs->footage.fetch.lock();
  larkspool::VideoSource source = video_source(state, lib, vod);
  if (std::holds_alternative<larkspool::VideoGone>(source)) return {};
  if (const auto* own = std::get_if<fs::path>(&source)) return {{from, to, own->native(), std::nullopt, 0}};

  std::vector<FootageSection> sections;
  for (const larkspool::VideoPiece& p : std::get<std::vector<larkspool::VideoPiece>>(source))
    sections.push_back({p.start, p.end, p.path.native(), p.key, p.file_start});
  if (fetch && fetch->vod_id == vod)
    sections.push_back({usable_start(fetch->start), std::min(fetch->usable - 1, fetch->end), fetch->path.native(),
                        footage_name(vod, fetch->start, fetch->end), fetch->start});

  // At each time t the section reaching furthest is taken. Sections 0-50, 30-90 and 120-200 with a
  // request for 10 to 150 give 10-50, 50-90 and 120-150, leaving 90-120 as a gap.
  std::vector<FootageSection> plan;
  double t = from;
  while (t < to - slack && !sections.empty()) {
    const FootageSection* best = nullptr;
    // Requiring the end to lie past t + slack makes each chosen section move t forward, so the
    // loop ends.
    for (const FootageSection& s : sections)
      if (s.start <= t + slack && t + slack < s.end && (!best || s.end >= best->end)) best = &s;
    if (!best) {
      std::optional<double> next;
      for (const FootageSection& s : sections)
        if (s.start > t && (!next || s.start < *next)) next = s.start;
      if (!next || *next >= to - slack) break;
      t = *next;
      continue;
    }
    std::error_code ec;
    if (best->name && fs::is_regular_file(best->path, ec)) touch(state, best->path);
    double end = std::min(best->end, to);
    plan.push_back({t, end, best->path, best->name, best->offset});
    t = end;
  }
  if (fetch) {
    // Swapped only now because the touch above needs the real path. The address still finds the
    // section once the download is renamed or moved in, where the path would not.
    for (FootageSection& s : plan)
      if (s.name && same_file(s.path, fetch->path)) s.path = footage_address(state, *s.name);
  }
  return plan;
}

}  // namespace larkspool::desktop
