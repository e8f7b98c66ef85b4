#pragma once
// The store steps of erasing a removed VOD: marking its row gone, and what becomes of the row
// at the end (deleted, or kept marked gone without its transcript and stretches).
#include <cstdint>

#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// The row stays, marked gone, without its video and media file or its annotations.
void mark_vod_gone(const Library& lib, int64_t vod);
// A row kept at the end: marked gone, and without annotations, segments (their index tidied)
// or stretches.
void clear_gone_vod(const Library& lib, int64_t vod);
// The row goes; the rows that belong to it go with it.
void delete_vod_row(const Library& lib, int64_t vod);

// Tidies the chat and transcript indexes, then truncates the write-ahead log: up to 5 tries,
// 50 ms apart, until one finds no reader in the way (a checkpoint that fails is passed over).
void optimize_search_tables(const Library& lib, const Clock& clock);

}  // namespace larkspool
