#pragma once
// The VODs' windows of row ids in the chat and segments tables (vod_row_id_range), kept
// between searches on one connection: reading a window scans all of the VOD's rows, and a
// search over the library may want every VOD's. Every window is dropped as soon as the
// database has changed since the last look: another connection committed (SQLite's data
// version of this connection) or this connection wrote (its total of changed rows). So a
// window is never older than the rows it bounds.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/library.h"
#include "core/rows/vod_tables.h"

namespace larkspool {

class VodRanges {
public:
  // Drops every window when the database changed since the last call. A search calls it
  // as it starts.
  void refresh(const Library& lib);
  // The VOD's window as vod_row_id_range answers it, read once until the next change.
  std::pair<int64_t, int64_t> of(const Library& lib, VodTable table, std::optional<int64_t> vod);
  // How many of the (vod, place) pairs from `first` on have no window kept yet.
  size_t unknown(VodTable table, const std::vector<std::pair<int64_t, int64_t>>& order, size_t first = 0) const;

private:
  std::optional<std::pair<int64_t, int64_t>> stamp_;  // (data version, rows changed here)
  std::unordered_map<int64_t, std::pair<int64_t, int64_t>> windows_[2];  // per VodTable
};

}  // namespace larkspool
