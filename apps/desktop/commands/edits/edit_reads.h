#pragma once
// What the edit page reads of an edit besides its record: the words spoken along it (its
// transcript lines and its captions) and the small picture of its row. All three run on the
// blocking pool; the lines take only the read-only connection's lock.
#include <cstdint>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/json.h"

namespace larkspool::desktop {

larkspool::Json cmd_edit_lines(AppState& state, int64_t id);
larkspool::Json cmd_edit_captions(AppState& state, int64_t id);
// The first frame the edit plays as a JPEG 320 pixels wide, else the thumbnail of the VOD it
// starts with, else nothing; never a failure.
Bytes cmd_edit_thumb(AppState& state, int64_t id);

}  // namespace larkspool::desktop
