#pragma once
// Putting material into an edit: clipboard items onto its timeline or its clip bar, one
// range of a VOD as a root piece, one clip as a group. Each is one undoable step: a list of
// items goes in whole or not at all, and the clips it made on the bar are queued for
// cutting after the change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/clips/put_pieces.h"

namespace larkspool::desktop {

JsonText cmd_put_in_edit(AppState& state, uint64_t edit_id, std::vector<larkspool::Put> items, bool bar,
                         std::optional<uint64_t> index);
JsonText cmd_add_range_to_edit(AppState& state, uint64_t edit_id, uint64_t vod_id, double start, double end,
                               std::optional<std::string> title, std::optional<uint64_t> index);
JsonText cmd_add_to_edit(AppState& state, uint64_t edit_id, uint64_t clip_id, std::optional<uint64_t> index);

}  // namespace larkspool::desktop
