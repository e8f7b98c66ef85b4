#pragma once
// A pasted copy of a rendered clip takes the copied clip's file instead of being cut again,
// while that file is still the one copied (same size and modification time) and the copy
// still plays what the file was made from. The file is copied through a temporary name
// beside the new render, so the render's name never holds half a file.
#include <cstdint>

namespace larkspool::desktop {

struct AppState;

// Takes the id's record out of `pasted_renders`; true when the job is done with it (the
// file reused, or the clip gone or already made), false when the clip still has to be made.
bool reuse_pasted_render(AppState& state, int64_t id);

}  // namespace larkspool::desktop
