#pragma once
// What the scrub pictures keep between requests: open storyboards by path (at most 33; the
// lot is dropped before a 34th comes in) and each edit's plan for 2 s while its revision
// holds. Both live as long as the program.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "core/guarded.h"
#include "core/storyboard/storyboard.h"

namespace larkspool::desktop {

inline constexpr size_t storyboard_cache_limit = 32;
inline constexpr std::chrono::seconds edit_plan_life{2};

// One stretch of an edit's timeline: a gap (no file) or a file from `file_time` on.
struct PlanStretch {
  int64_t piece = 0;
  double position = 0, length = 0;
  std::optional<std::filesystem::path> file;
  double file_time = 0;
};
struct EditPlan {
  std::optional<int64_t> revision;
  std::chrono::steady_clock::time_point built;
  std::vector<PlanStretch> stretches;
  std::map<int64_t, int64_t> piece_vods;
};

struct StoryboardCaches {
  larkspool::Guarded<std::map<std::filesystem::path, larkspool::Storyboard>> boards;
  larkspool::Guarded<std::map<int64_t, EditPlan>> edit_plans;
};

}  // namespace larkspool::desktop
