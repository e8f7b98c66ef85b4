#pragma once
// What every change of a clip runs after its undo entry: a clip on a bar whose file no longer
// shows what the bar shows (not ready, made from another recipe or encoding, or its file gone)
// has its running cut stopped, its render put back to waiting, the page told and the clip
// queued again. VODs and edits proper are left alone. Never fails: the change stands whatever
// goes wrong here.
#include "apps/desktop/app_state.h"
#include "core/clips/doc.h"
#include "core/db/library.h"

namespace larkspool::desktop {

// `lib` is the write connection; the caller holds the library's lock.
void after_clip_change(AppState& state, const larkspool::Library& lib, const Doc& doc);

}  // namespace larkspool::desktop
