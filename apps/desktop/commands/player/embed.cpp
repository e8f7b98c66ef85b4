/*
 * Answers false when asked about a takeover and throws one shared error from open and append,
 * while close accepts any token and does nothing.
 */
#include "apps/desktop/commands/player/embed.h"

#include "apps/desktop/commands/player/messages.h"
#include "core/error.h"

namespace larkspool::desktop {

namespace {
[[noreturn]] void refuse() { throw larkspool::Error(std::string(larkspool::player_command_texts::no_takeover)); }
}  // namespace

bool cmd_embed_takeover() { return false; }

void cmd_embed_open(int64_t, double) { refuse(); }

void cmd_embed_append(const CallerRequest&) { refuse(); }

void cmd_embed_close(int64_t) {}

}  // namespace larkspool::desktop
