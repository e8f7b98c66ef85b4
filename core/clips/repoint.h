#pragma once
// Pieces that use a VOD: what keeps a VOD's parts alive when it leaves the library while
// edits still play them. The removal copies each used stretch into a VOD of its own and
// points the piece at the copy; these are the store's steps of that, and the plain reads
// of a VOD's use.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

// The pieces pointing at the VOD outside its whole clip and the clips on its bar (in
// practice: pieces of edits and of their bar clips), by clip, then id.
std::vector<PieceRow> pieces_using_vod(const Library& lib, int64_t vod);
// Every row of a prepared query of the piece columns, in row order.
std::vector<PieceRow> collect_piece_rows(db::Statement& st);
// The first row of a query of the piece columns with `id` bound to ?1; none without one.
std::optional<PieceRow> query_piece_row(const Library& lib, std::string_view query, int64_t id);
// Points a piece at `vod` from 0 to its old length, with struck pairs already moved by the
// caller and the new origin, under the revision rule with `expected` (Stale when it
// differs). Runs inside the caller's transaction.
void repoint_piece(Library& lib, int64_t clip, std::optional<int64_t> expected, int64_t piece, int64_t vod,
                   int64_t old_end, int64_t old_start, const std::vector<FlickPair>& struck, int64_t origin);
// Whether the VOD's erase has begun; false for a VOD without a row.
bool vod_is_gone(const Library& lib, int64_t vod);
// How many items point at the VOD; 0 for a VOD without a row.
int64_t vod_piece_count(const Library& lib, int64_t vod);

}  // namespace larkspool
