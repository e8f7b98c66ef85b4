#pragma once
// The program's own clipboard, beside the system's: self-contained copies of what the user
// copied (title, pieces, marks, and for a rendered clip its file), so that a later paste
// works even when the copied things changed or went meanwhile. Copying only reads.
// Guarantees:
//   - a piece of an entry has a start and an end, both in flicks, the end cut at the VOD's
//     known length; a piece that would play nothing is refused, never copied;
//   - marks of kind "cut" never travel with a copied VOD, range or highlight;
//   - only a ready clip whose file is there carries its render.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_encoding.h"
#include "core/clips/put_pieces.h"
#include "core/clips/records.h"
#include "core/db/library.h"
#include "core/json.h"

namespace larkspool {

// The rendered file of a copied clip, kept so that a pasted copy can reuse it.
struct CopiedRender {
  std::string file_path;
  std::vector<PieceToInsert> made_of;  // the clip's items when copied
  std::optional<std::string> thumb_path;
  std::optional<timespec> modified;
  uint64_t size = 0;
  std::optional<ClipEncoding> encoding;
};

struct ClipboardEntry {
  ClipSnapshot copy;     // title, items, marks
  bool stretch = false;  // made from a VOD, range or span (loose pieces); else a clip or highlight
  std::optional<CopiedRender> render;
};

// One thing copied; fails with the user's sentence or the store's error.
ClipboardEntry copy_put(const Library& lib, const Put& put);
// The page's description of an entry: {kind, title, first, pieces, length}.
Json describe_entry(const Library& lib, const ClipboardEntry& entry);

}  // namespace larkspool
