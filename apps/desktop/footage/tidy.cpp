// Footage is a cache: sections nobody used for an hour go, unless a piece of a listed edit
// needs them.
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "apps/desktop/footage/footage.h"
#include "core/clips/read.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds largest_age{3600};

// In VOD seconds. `end` may be infinite, and then every section of the VOD that ends after `start`
// overlaps.
struct KeptRange {
  int64_t vod = 0;
  double start = 0, end = 0;
};

struct Candidate {
  fs::path path;
  std::chrono::system_clock::time_point used;
  uint64_t size = 0;
};

std::vector<KeptRange> kept_ranges(AppState& state) {
  try {
    return larkspool::run_unpoisoned(state.write_library, [](larkspool::Library& lib) {
      std::vector<larkspool::PieceRow> pieces = larkspool::listed_edit_pieces(lib);
      std::vector<KeptRange> out;
      for (const larkspool::PieceRow& p : pieces) {
        // A piece without an end runs to its VOD's end; when that is not known, as far as
        // any footage may reach.
        double end = std::numeric_limits<double>::infinity();
        if (p.end) end = larkspool::seconds_from_flicks(*p.end);
        else if (auto duration = larkspool::vod_duration(lib, p.vod_id)) end = *duration;
        out.push_back({p.vod_id, larkspool::seconds_from_flicks(p.start), end});
      }
      return out;
    });
  } catch (const std::exception&) {
    return {};
  }
}

// Any overlap keeps the whole section: a piece of 100 to 200 keeps 150-300 but not 200-300, which
// only touches it. A name that does not parse matches no piece, so such a file ages like an
// unneeded one.
bool is_needed(const fs::path& file, const std::vector<KeptRange>& kept) {
  std::optional<larkspool::FootageName> name = larkspool::parse_footage_name(file);
  if (!name) return false;
  return std::any_of(kept.begin(), kept.end(), [&](const KeptRange& k) {
    return k.vod == name->vod && k.start < name->end && k.end > name->start;
  });
}

std::chrono::system_clock::time_point access_time(const struct stat& st) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_atim.tv_sec) + std::chrono::nanoseconds(st.st_atim.tv_nsec)));
}

}  // namespace

void sweep_footage(AppState& state, bool now) {
  const std::vector<KeptRange> kept = kept_ranges(state);
  const fs::path folder = larkspool::footage_folder(state.folders);
  // Gathered first and deleted afterwards, so the sweep does not change the folder under its own
  // iterator.
  std::vector<Candidate> candidates;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Searched anywhere in the name, so a section still being moved in, such as 7-0-5000.part.mkv,
    // is spared along with names that end in ".part".
    if (larkspool::utf8_lossy(p.filename().native()).find(".part") != std::string::npos) continue;
    if (is_needed(p, kept)) continue;
    candidates.push_back({p, access_time(st), uint64_t(st.st_size)});
  }

  const auto wall = state.clock->wall_now();
  const auto limit = now ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(largest_age);
  std::vector<Candidate> remaining;
  for (Candidate& c : candidates) {
    // An access time ahead of the clock counts as age 0. The test below is strict: a file of
    // exactly 3600 s stays, and with `now` a file of age 0 passes on to the budget step.
    auto age = c.used > wall ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(wall - c.used);
    if (age > limit) larkspool::remove_quietly(c.path);
    else remaining.push_back(std::move(c));
  }
  if (!now) return;  // no byte limit
  // A budget of 0 bytes: from the first file that holds anything on, most recently used first.
  std::sort(remaining.begin(), remaining.end(), [](const Candidate& a, const Candidate& b) { return a.used > b.used; });
  // Sizes 0, 5, 0 in that order: the first file stays and the other two go, because the total
  // never falls back to 0.
  uint64_t total = 0;
  for (const Candidate& c : remaining) {
    total += c.size;
    if (total > 0) larkspool::remove_quietly(c.path);
  }
}

void footage_tidy_loop(AppState& state) {
  for (;;) {
    const auto since = std::chrono::steady_clock::now();
    // The steady clock keeps wall clock changes out of the wait, and an early wake sleeps again
    // for what is left. The extra millisecond carries the elapsed time past the `<=`. Waiting
    // comes before sweeping, so the first sweep runs over 600 s after the loop starts.
    while (std::chrono::steady_clock::now() - since <= footage_tidy_interval)
      std::this_thread::sleep_for(footage_tidy_interval - (std::chrono::steady_clock::now() - since) +
                                  std::chrono::milliseconds(1));
    sweep_footage(state, false);
  }
}

}  // namespace larkspool::desktop
