// A finished download handed to the player that plays the VOD's footage.
#include "apps/desktop/footage/footage.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "player/media_info.h"

namespace larkspool::desktop {

namespace {

void offer(AppState& state, int64_t vod) {
  {
    auto open = state.open_player.open.lock();
    if (!open->player || open->showing != larkspool::Doc{larkspool::Doc::Kind::vod, vod} ||
        !open->player->shared->footage_mode)
      return;
  }
  std::optional<std::string> file = larkspool::run_unpoisoned(state.write_library, [&](larkspool::Library& lib) {
    std::optional<larkspool::Vod> row = larkspool::get_vod(lib, vod);
    if (!row || !row->media || (row->source_path && !row->source_path->empty())) return std::optional<std::string>();
    return larkspool::vod_source_file(lib, vod);
  });
  std::optional<std::filesystem::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!file || !ffmpeg) return;
  // The file's own length: the stored duration is the site's and may differ from what came.
  larkspool::MediaProbe probe = larkspool::probe_player_media(*ffmpeg, *file);
  if (!probe.duration || !(*probe.duration > 0)) return;
  {
    auto open = state.open_player.open.lock();
    if (open->player) larkspool::insert_media_info(*open->player->shared, *file, probe);
  }
  offer_footage_to_player(state.open_player, vod, *file, *probe.duration);
}

}  // namespace

void offer_downloaded_video(AppState& state, int64_t vod) {
  try {
    offer(state, vod);
  } catch (const std::exception&) {
    // The player keeps its footage; the file is taken at its next open.
  }
}

}  // namespace larkspool::desktop
