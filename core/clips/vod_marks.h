#pragma once
// A VOD's own marks, which live on its whole clip: read all at once (for the marks list and
// the undo snapshot of a VOD) and written back all at once (undo and redo).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

// A mark of a VOD with both of its times in seconds.
struct VodMark {
  int64_t id = 0;
  int64_t vod_id = 0;
  std::string kind;
  double at = 0;
  std::optional<std::string> text;
  MarkFields fields;
};

// A VOD mark as a snapshot keeps it: without its id and its VOD.
struct KeptMark {
  std::string kind;
  double at = 0;
  std::optional<std::string> text;
  MarkFields fields;
  bool operator==(const KeptMark&) const = default;
};
KeptMark kept_mark(const VodMark& m);

// The marks of the VOD's whole clip by time, then id; none for a VOD without a whole clip.
std::vector<VodMark> vod_marks(const Library& lib, int64_t vod);
// The same, one at a time through a record reused from mark to mark (a long list is written
// out without being held).
void each_vod_mark(const Library& lib, int64_t vod, const std::function<void(const VodMark&)>& each);
// The same marks as the row holds them, read alike (every column, each checked the same),
// without copying a text: valid until the next mark. For a listing written as it is read.
struct VodMarkRow {
  int64_t id = 0;
  int64_t vod_id = 0;
  std::string_view kind;
  double at = 0;
  std::optional<std::string_view> text;
  std::optional<double> end;
  std::optional<std::string_view> category, note;
  std::string_view source;
  // The cast: as its stored text when that is in the form a listing writes (empty when it
  // names no one), else read into `people`.
  std::string_view cast_json;
  const std::vector<std::string>* people = nullptr;
  std::optional<std::string_view> icon, imported_as;
};
void each_vod_mark_row(const Library& lib, int64_t vod, const std::function<void(const VodMarkRow&)>& each);
// Replaces every mark of the VOD with the kept ones, in order, under new ids; "That VOD is
// gone." when the VOD has no whole clip.
void vod_marks_restore_txn(Library& lib, int64_t vod, const std::vector<KeptMark>& marks, const Clock& clock);

}  // namespace larkspool
