#pragma once
// The sites' embedded players. The interface could feed a site player's media into the
// built-in player, but only when the program allows it, and this program never does: the
// sites' players always play by themselves, and the three commands that would carry a
// takeover refuse or do nothing.
#include <cstdint>

#include "apps/desktop/command.h"

namespace larkspool::desktop {

bool cmd_embed_takeover();
[[noreturn]] void cmd_embed_open(int64_t vod_id, double at);
// Reads neither the body nor the headers.
[[noreturn]] void cmd_embed_append(const CallerRequest& request);
void cmd_embed_close(int64_t token);

}  // namespace larkspool::desktop
