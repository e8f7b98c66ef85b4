#pragma once
// The per-VOD tables with a full-text index (chat, segments) by VOD: the VOD's window of row
// ids, removal in batches, counts, and tidying the index after large removals.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/db/library.h"
#include "core/db/tables.h"

namespace larkspool {

using db::VodTable;

// Smallest and largest row id of the VOD's rows (1 and 0 when it has none, so that nothing
// lies between them); every id without a VOD.
std::pair<int64_t, int64_t> vod_row_id_range(const Library& lib, VodTable table, std::optional<int64_t> vod);
// The same for a VOD through a statement of vod_row_id_range_sql kept by the caller.
std::string vod_row_id_range_sql(VodTable table);
std::pair<int64_t, int64_t> vod_row_id_range(db::Statement& st, int64_t vod);

// A VOD's window of transcript lines, and whether its ids are exactly the window's, rising
// in the order of the lines (by start, then id): then the line before each line is the id
// just below it. Read in one pass over the VOD's lines through a statement of
// vod_line_window_sql kept by the caller.
struct VodLineWindow {
  std::pair<int64_t, int64_t> ids{1, 0};
  bool in_line_order = false;
};
std::string vod_line_window_sql();
VodLineWindow vod_line_window(db::Statement& st, int64_t vod);

int64_t delete_vod_rows_batch(const Library& lib, VodTable table, int64_t vod, int64_t limit);
int64_t count_vod_rows(const Library& lib, VodTable table, int64_t vod);

void optimize_fts_table(const Library& lib, VodTable table);

}  // namespace larkspool
