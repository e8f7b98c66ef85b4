#pragma once
// The library list's order of VODs and edits, kept in clips.position (a VOD's place is its
// whole clip's), and the renames of edits and clips under the revision rule.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/db/library.h"
#include "core/db/row.h"

namespace larkspool {

struct LibraryItem {
  enum class Kind { Vod, Edit };
  Kind kind = Kind::Vod;
  int64_t id = 0;  // the VOD's id, or the edit's clip id
  bool operator==(const LibraryItem&) const = default;
};

// A row of (whole_of, id): the VOD whole_of when set, else the edit id.
LibraryItem library_order_row(const db::Row& row);
// Every VOD and edit by position; VODs before edits at equal positions, then higher ids.
std::vector<LibraryItem> library_order(const Library& lib);
// Numbers the listed entries 0, 1, 2, … in list order, in one transaction; entries that
// match no row, and clips not listed, are left as they are.
void set_library_order(Library& lib, const std::vector<LibraryItem>& order);

void set_clip_title(Library& lib, int64_t clip, std::optional<int64_t> expected, std::string_view title);
void rename_edit_txn(Library& lib, int64_t edit, std::string_view title);

}  // namespace larkspool
