#pragma once
// The render state of a clip or an edit as the interface shows it, and whether its rendered
// file is current: made from what the clip plays now (by its stored recipe, else by its
// revision) and in the encoding the user now wants. The wanted encoding always comes from
// the caller; nothing here reads the settings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

struct PlayedRange {
  int64_t vod_id = 0;
  double start = 0;  // seconds in the VOD
  double end = 0;
  bool operator==(const PlayedRange&) const = default;
};

struct Edit {
  int64_t id = 0;
  std::string title;
  ClipStatus status = ClipStatus::Waiting;
  std::optional<std::string> file_path;
  std::optional<std::string> error;
  int64_t revision = 0;
  bool current = false;
  std::optional<ClipEncoding> encoding;
  int64_t pieces = 0;
  double length = 0;                // seconds, the sum of the ranges
  std::vector<int64_t> vod_ids;     // distinct, ascending
  std::vector<PlayedRange> ranges;  // the kept parts of every piece, in play order
  ClipBar snippet_of;
};

// None when the clip or its render row does not exist.
std::optional<Edit> render_state(const Library& lib, int64_t clip, const ClipEncoding& wanted);
// Every edit with a render row, in library order (then id).
std::vector<Edit> list_edits_rows(const Library& lib, const ClipEncoding& wanted);
// Whether a rendered file fits the wanted encoding, by its extension and the encoding it
// was made with (none: the container's default).
bool render_file_ext(std::string_view path, const std::optional<ClipEncoding>& stored, const ClipEncoding& wanted);

}  // namespace larkspool
