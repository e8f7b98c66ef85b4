#pragma once
// The `Clip` and `Edit` records as the interface reads them, in answers and in the `clip`,
// `edit`, `clip-progress` and `edit-progress` events: compact objects with snake_case keys
// in a fixed order, seconds as numbers (a non-finite one as null), the encoding by its names.
// The clip's text is written in one place; its JSON value is read back from that text, so a
// listing and an event carry the same bytes.
#include <cstdint>

#include "core/clips/records.h"
#include "core/clips/render_state.h"
#include "core/json.h"

namespace larkspool {

// {"kind": "vod" | "edit", "id"}, or null for a clip on no bar.
Json clip_bar_json(const ClipBar& bar);
void write_clip_bar(JsonWriter& w, const ClipBar& bar);
// The same text at `at`, which has room for kClipBarRoom bytes; answers its end.
inline constexpr size_t kClipBarRoom = 48;
char* write_clip_bar(char* at, const ClipBar& bar);
Json clip_json(const Clip& clip);
void write_clip_json(JsonWriter& w, const Clip& clip);
Json edit_json(const Edit& edit);
// {"id", "progress"}: the payload of both progress events.
Json progress_json(int64_t id, double progress);

}  // namespace larkspool
