/*
 * Builds clipboard entries from the library and describes them for the page. A single clip is
 * taken as a snapshot, with its rendered file when there is one; anything else is first resolved
 * to pieces, which are checked, converted to flicks and given marks. A failing piece throws out of
 * the whole copy, so no partial entry is returned. The description reads the copied items, but
 * looks the VOD's title up afresh.
 */
#include "core/clips/clipboard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/snapshot.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

// Empty unless the clip is ready, names a file, and that file can be statted now; a missing
// thumbnail only leaves its path empty.
std::optional<CopiedRender> render_of(const Library& lib, int64_t id, const ClipSnapshot& copy) {
  auto clip = get_clip(lib, id);
  if (!clip || clip->status != ClipStatus::Ready || !clip->file_path) return std::nullopt;
  struct stat st {};
  if (::stat(clip->file_path->c_str(), &st) != 0) return std::nullopt;
  CopiedRender r;
  r.file_path = *clip->file_path;
  r.made_of = copy.items;
  fs::path thumb = clip_thumb_path(lib.folders().storage, id);
  std::error_code ec;
  if (fs::exists(thumb, ec)) r.thumb_path = path_text(thumb);
  // A nanosecond part outside 0 to 999,999,999 leaves the time unset, while the size is still
  // recorded.
  if (st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1'000'000'000) r.modified = st.st_mtim;
  r.size = static_cast<uint64_t>(st.st_size);
  r.encoding = clip->encoding;
  return r;
}

PieceToInsert piece_item(const Library& lib, const PutPiece& p) {
  auto duration = vod_duration(lib, p.vod_id);
  // Checked before the end is cut to the VOD's length. With a known length of 100 s, 90 to 120
  // becomes 90 to 100, while a start at 100 passes here and is refused below.
  if (!std::isfinite(p.start) || p.start < 0 || !std::isfinite(p.end) || !(p.start < p.end))
    throw Error(std::string(clips_texts::end_before_start));
  double end = p.end;
  if (duration) {
    if (!(*duration > p.start)) throw Error(std::string(clips_texts::past_video_end));
    end = std::min(end, *duration);
  }
  PieceToInsert item;
  item.vod_id = p.vod_id;
  item.start = flicks_from_seconds(p.start);
  item.end = flicks_from_seconds(end);
  item.title = p.title;
  for (auto [a, b] : p.struck) item.struck.emplace_back(flicks_from_seconds(a), flicks_from_seconds(b));
  return item;
}

// The VOD's marks other than cuts that lie in the piece, in the order read.
void add_vod_marks(const Library& lib, const PieceToInsert& piece, std::vector<MarkToInsert>& out) {
  auto whole = whole_clip_of(lib, *piece.vod_id);
  if (!whole) return;
  // Relies on piece_item having set the VOD, start and end. The end is exclusive: with pieces 0 to
  // 10 and 10 to 20, a mark at 10 goes to the second alone.
  for (Mark m : clip_marks(lib, *whole))
    if (m.kind != "cut" && m.at >= *piece.start && m.at < *piece.end) out.push_back(mark_to_insert(std::move(m)));
}

}  // namespace

ClipboardEntry copy_put(const Library& lib, const Put& put) {
  ClipboardEntry entry;
  if (const auto* c = std::get_if<PutClip>(&put)) {
    auto snapshot = snapshot_clip(lib, c->id);
    if (!snapshot) throw Error(std::string(clips_texts::clip_gone));
    entry.copy = std::move(*snapshot);
    // Needs entry.copy filled first, since the render keeps its own copy of those items.
    entry.render = render_of(lib, c->id, entry.copy);
    return entry;
  }
  PutPieces made = put_items_to_pieces(lib, put);
  entry.copy.title = made.title;
  for (const PutPiece& p : made.pieces) entry.copy.items.push_back(piece_item(lib, p));
  if (const auto* s = std::get_if<PutSpan>(&put)) {
    // A span takes its marks from the clip it was cut from; the other kinds take them from each
    // piece's VOD.
    entry.copy.marks = carry_marks(lib, s->clip, clip_pieces(lib, s->clip), s->from, s->to);
  } else {
    for (const PieceToInsert& piece : entry.copy.items) add_vod_marks(lib, piece, entry.copy.marks);
  }
  entry.stretch = !std::holds_alternative<PutHighlight>(put);
  return entry;
}

Json describe_entry(const Library& lib, const ClipboardEntry& entry) {
  const PieceToInsert* first = nullptr;
  uint64_t pieces = 0;
  for (const PieceToInsert& item : entry.copy.items) {
    // Items without a VOD are neither counted nor taken as the first piece.
    if (!item.vod_id) continue;
    if (!first) first = &item;
    ++pieces;
  }
  double length = piece_play_spans(lib, entry.copy.items);
  Json first_json = nullptr;
  if (first) {
    auto vod = get_vod(lib, *first->vod_id);
    double start = first->start ? seconds_from_flicks(*first->start) : 0;
    // An open end falls back to the VOD's length, and without one to the start, giving an empty
    // range.
    double end = first->end ? seconds_from_flicks(*first->end) : vod && vod->duration ? *vod->duration : start;
    first_json = Json{{"vodId", *first->vod_id}, {"vodTitle", vod ? vod->title : ""}, {"start", start}, {"end", end}};
  }
  return Json{{"kind", entry.stretch ? "stretch" : "clip"},
              {"title", entry.copy.title},
              {"first", first_json},
              {"pieces", pieces},
              {"length", length}};
}

}  // namespace larkspool
