#include "apps/desktop/player_slot.h"

namespace larkspool_lib {

std::optional<larkspool::Doc> playing_now(larkspool::Guarded<OpenPlayer>& slot) {
  auto open = slot.lock();
  if (!open->player || !open->shows || !larkspool::is_playing(*open->player->shared)) return std::nullopt;
  return open->shows;
}

}  // namespace larkspool_lib
