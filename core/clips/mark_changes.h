#pragma once
// Adding, moving, retexting and deleting single marks. Each is a change of the clip that
// holds the mark, under the revision rule, in one transaction (the caller's when one is
// open). A mark the user makes or changes on a VOD gets the source "user".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clips/doc.h"
#include "core/clips/vod_marks.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// Moves a mark of the clip to a VOD and a time (seconds) there; "That mark is gone." when no
// mark has that id.
void move_mark_txn(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t mark, int64_t vod, double time);
// A user mark on the clip at a time (seconds) of the VOD; answers its id.
int64_t add_mark_txn(Library& lib, int64_t clip, int64_t vod, std::string_view kind,
                     const std::optional<std::string>& text, double time, const Clock& clock);
// A user mark on the VOD's own clip; answers it as stored (its time on the flick grid).
VodMark insert_user_mark(Library& lib, int64_t vod, std::string_view kind, const std::optional<std::string>& text,
                         double time, const Clock& clock);
// False when no mark has that id.
bool set_mark_text_txn(Library& lib, int64_t mark, const std::optional<std::string>& text);
// Moves a VOD's mark to a time (seconds), inside the caller's transaction.
void update_mark_time(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t mark, double time);
// A missing mark is no error.
void delete_mark_txn(Library& lib, int64_t mark);
// The clip that holds the mark; none when no mark has that id.
std::optional<int64_t> clip_of_mark(const Library& lib, int64_t mark);
// The document the mark belongs to: the VOD when its whole clip holds it, else the clip.
std::optional<Doc> mark_clip(const Library& lib, int64_t mark);

}  // namespace larkspool
