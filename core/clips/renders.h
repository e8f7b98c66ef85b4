#pragma once
// A render row's hand-out state, the name of a clip's next rendered file, and the store step
// that moves a clip's range.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/db/library.h"

namespace larkspool {

void set_render_handed_out(const Library& lib, int64_t clip);           // to at least 1
void set_render_handed_out_for_good(const Library& lib, int64_t clip);  // to 2
void reset_render_handed_out(const Library& lib, int64_t clip);         // to 0
bool render_is_handed_out(const Library& lib, int64_t clip);
bool render_is_handed_out_for_good(const Library& lib, int64_t clip);

// clips/{clip}-{make + 1}.{ext} (make 1 without a stored make); nothing is reserved.
std::filesystem::path render_file_path(const Library& lib, int64_t clip, std::string_view ext);
// A cut or render that a stopped program left half done waits again, for edits in the library
// and clips on a bar.
void requeue_cutting_renders(const Library& lib);

// A clip's range is its root item's: the first item without a parent by position, then id.
// The subquery of its id, for the clip bound as ?1.
inline constexpr std::string_view clip_root_item =
    "(SELECT id FROM items WHERE clip_id = ?1 AND parent IS NULL ORDER BY position, id LIMIT 1)";

// Sets the clip's root piece to [start, end) seconds, puts its render back to waiting and
// raises the revisions, inside the caller's transaction. Fails with "That clip is gone.",
// the Stale error when `expected` is given and differs from the stored revision, or a
// refusal for a VOD's whole clip and for a clip whose root item is a group.
void resize_clip_range(const Library& lib, int64_t clip, std::optional<int64_t> expected, double start, double end);

}  // namespace larkspool
