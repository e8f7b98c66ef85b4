#pragma once
// Inserting, ordering, splitting, trimming, moving and removing clips, items and marks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// created_at of a new row: whole seconds since 1970, 0 before it.
int64_t created_now(const Clock& clock);

// Row-level inserts: plain statements on the caller's connection, no revision rule. The
// clock gives created_at.
int64_t insert_clip(Library& lib, std::string_view title, std::optional<int64_t> bar_owner, const Clock& clock);
void set_bar_positions(Library& lib, const std::vector<int64_t>& ids);
int64_t insert_root_piece(Library& lib, int64_t clip, int64_t vod, int64_t start, int64_t end, std::string_view title,
                          const std::vector<FlickPair>& struck);
std::vector<int64_t> insert_pieces(Library& lib, int64_t clip, const std::vector<PieceToInsert>& records,
                                   std::optional<int64_t> parent);
int64_t insert_group(Library& lib, int64_t clip, const GroupToInsert& group, std::optional<size_t> index,
                     const Clock& clock);
int64_t insert_mark_row(Library& lib, int64_t clip, const MarkToInsert& mark, const Clock& clock);
void move_item(Library& lib, int64_t clip, int64_t item, std::optional<size_t> index);

// Splits a piece at t seconds; false when t is not inside it by more than 0.04 s.
bool split_piece_at(Library& lib, int64_t piece, double t);
// The played length of the records, in seconds.
double piece_play_spans(const Library& lib, const std::vector<PieceToInsert>& records);
// The marks (other than cuts) that lie in a kept part of one of the group's pieces.
std::vector<MarkToInsert> marks_in_pieces(const std::vector<MarkToInsert>& marks, const GroupToInsert& group);

// Gives a piece a new span in its VOD (seconds). A missing piece changes nothing; a group is
// refused.
void set_piece_span(Library& lib, int64_t piece, double start, double end);

void move_piece_txn(Library& lib, int64_t item, size_t index);
void remove_piece_txn(Library& lib, int64_t item);

// Deletes a clip with everything that belongs to it, raising the bar it showed on.
void delete_clip_row(Library& lib, int64_t clip);
// Deletes the clip only when it is an edit (listed in the library, no VOD's whole clip), with
// what belongs to it; false when no such edit was there.
bool delete_edit_row(Library& lib, int64_t edit);
// Deletes the VOD's whole clip alone, its bar clips and renders going with it by the schema.
void delete_whole_clip(const Library& lib, int64_t vod);
void set_render_encoding(Library& lib, int64_t clip, const std::optional<ClipEncoding>& encoding);

}  // namespace larkspool
