// The watcher of a growing footage download: how far every track of the file has come, for
// the plans, the media server, the player and the interface's `footage-progress`.
#include <cmath>

#include "apps/desktop/footage/footage.h"
#include "core/clips/read.h"
#include "core/json.h"
#include "core/media/matroska.h"
#include "core/text.h"
#include "player/timeline.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

// The growing file: the prefix, a dot, anything, ending in ".part".
std::optional<fs::path> growing_file(const WatchedSection& section) {
  std::error_code ec;
  for (fs::directory_iterator it(section.work, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (!larkspool::is_valid_utf8(name)) continue;
    if (name.size() > section.prefix.size() && name.starts_with(section.prefix) && name[section.prefix.size()] == '.' &&
        name.ends_with(".part"))
      return it->path();
  }
  return std::nullopt;
}

// The VOD second the file has reached on every track; none for no file, no blocks, or one
// that cannot be read.
std::optional<double> reached_second(const fs::path& file, double start) {
  try {
    std::optional<double> seconds = larkspool::matroska_playable_seconds(file);
    if (!seconds) return std::nullopt;
    return start + *seconds;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

double usable_second(double reached, double section_end) {
  // The last second before the newest data is not relied on.
  return std::isnan(section_end) ? reached - 1 : std::min(reached - 1, section_end);
}

void refresh_player_footage(AppState& state, int64_t vod) {
  PlayerSlot& slot = state.open_player;
  const larkspool::Doc doc{larkspool::Doc::Kind::vod, vod};
  auto on_footage = [&](OpenPlayer& open) {
    return open.player && open.showing == doc && open.player->shared->footage_mode.load();
  };
  if (!on_footage(*slot.open.lock())) return;
  // Planned under the library's lock alone; the slot's is taken after it is let go.
  std::optional<std::vector<larkspool::PlayPiece>> timeline = larkspool::run_unpoisoned(
      state.write_library, [&](larkspool::Library& lib) -> std::optional<std::vector<larkspool::PlayPiece>> {
        std::optional<double> duration = larkspool::vod_duration(lib, vod);
        if (!duration || !(*duration > 0)) return std::nullopt;
        std::vector<larkspool::FootageSpan> spans;
        for (const FootageSection& s : plan_footage(state, lib, vod, 0, *duration))
          spans.push_back({s.start, s.end, s.path, s.name, s.offset});
        return larkspool::timeline_from_sections(std::move(spans), *duration);
      });
  if (!timeline) return;
  auto open = slot.open.lock();
  if (on_footage(*open)) larkspool::set_play_timeline(open->player->shared, std::move(*timeline));
}

void watch_footage_pass(AppState& state, const WatchedSection& section, double progress, WatchState& last) {
  std::optional<double> usable = last.usable;
  if (std::optional<fs::path> file = growing_file(section)) {
    if (std::optional<double> reached = reached_second(*file, section.start)) {
      *state.jobs->footage.fetch.lock() = FootageFetch{*file, section.vod_id, section.start, section.end, *reached};
      usable = usable_second(*reached, section.end);
    }
  }
  bool footage_changed = !last.sent || usable != last.usable;
  if (!footage_changed && progress == last.progress) return;
  if (footage_changed) refresh_player_footage(state, section.vod_id);
  larkspool::Json payload = larkspool::Json::object();
  payload["vod_id"] = section.vod_id;
  payload["from"] = section.start;
  payload["to"] = section.end;
  payload["progress"] = progress;
  payload["usable"] = usable ? larkspool::Json(*usable) : larkspool::Json(nullptr);
  state.events("footage-progress", payload);
  last = {true, usable, progress};
}

}  // namespace larkspool::desktop
