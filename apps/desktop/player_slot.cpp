/*
 * Tells which document is playing, and moves an open player from footage to the whole file, each
 * under the slot's lock.
 */
#include "apps/desktop/player_slot.h"

#include "player/timeline.h"

namespace larkspool::desktop {

std::optional<larkspool::Doc> playing_now(larkspool::Guarded<OpenPlayer>& slot) {
  auto open = slot.lock();
  if (!open->player || !open->showing || !larkspool::is_playing(*open->player->shared)) return std::nullopt;
  return open->showing;
}

void offer_footage_to_player(PlayerSlot& slot, int64_t vod, const std::filesystem::path& file, double seconds) {
  auto open = slot.open.lock();
  // A file for a VOD that is no longer showing is ignored: with VOD 9 showing, an offer for 7
  // changes nothing.
  if (!open->player || open->showing != larkspool::Doc{larkspool::Doc::Kind::vod, vod}) return;
  if (!open->player->shared->footage_mode) return;
  larkspool::PlayPiece whole;
  whole.source = file;
  whole.length = seconds;
  larkspool::set_play_timeline(open->player->shared, {whole});
  // Footage mode ends only once the one-piece timeline is set.
  larkspool::set_footage_mode(*open->player->shared, false);
}

}  // namespace larkspool::desktop
