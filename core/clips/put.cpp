/*
 * Puts clips, spans, highlights and ranges into an edit, either as clips on its bar or as items in
 * its time line. put_in_edit_txn takes the items in order within one transaction and picks a path
 * for each by its kind and the target. Bar paths answer the ids of new clips, while time-line
 * paths move an insertion index forward so that items keep their order. Whole clips go in as
 * groups, and other material mostly as root pieces with the VOD's marks of their range.
 */
#include "core/clips/put.h"

#include <string>

#include "core/clips/edit_ranges.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/snapshot.h"
#include "core/clips/span_clips.h"
#include "core/clips/spans.h"
#include "core/clips/vod_range.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/rows/messages.h"

namespace larkspool {
namespace {

std::optional<size_t> at(std::optional<size_t> index, size_t k) {
  // No index means the end, and it stays that way however many items went in before.
  if (!index) return std::nullopt;
  return *index + k;
}

// The pieces as root pieces of the clip, each with its VOD's marks of its range, from the
// index on (the end when none).
void insert_edit_pieces(Library& lib, int64_t clip, const std::vector<PutPiece>& pieces, std::optional<size_t> index,
                        const Clock& clock) {
  change_clip(lib, clip, std::nullopt, [&] {
    for (size_t k = 0; k < pieces.size(); ++k) {
      const auto& p = pieces[k];
      // The range is checked before anything of this piece is written, and the checked values
      // serve both the piece and the copying of its marks.
      auto [start, end] = checked_vod_range(lib, p.vod_id, p.start, p.end);
      int64_t item = insert_root_piece(lib, clip, p.vod_id, start, end, p.title, struck_flicks(p.struck));
      copy_vod_marks(lib, clip, p.vod_id, start, end, clock);
      // A new piece is inserted first and moved afterwards, because insert_root_piece takes no
      // position. Index 2 puts the pieces at 2, 3 and 4.
      move_item(lib, clip, item, at(index, k));
    }
  });
}

int64_t add_pieces_bar_clip(Library& lib, int64_t edit, const PutPieces& put, const Clock& clock) {
  // The outer change is the edit's, whose bar gains a clip; insert_edit_pieces then makes its own
  // change on the new clip.
  return change_clip(lib, edit, std::nullopt, [&] {
    int64_t clip = insert_clip(lib, put.title, edit, clock);
    insert_edit_pieces(lib, clip, put.pieces, std::nullopt, clock);
    return clip;
  });
}

// A clip put on the bar: copied there unless it sits on this edit's bar already.
std::optional<int64_t> put_clip_on_bar(Library& lib, int64_t edit, int64_t id, const Clock& clock) {
  auto clip = get_clip(lib, id);
  if (!clip) throw Error(std::string(clips_texts::clip_gone));
  // Nothing is made here, so the caller gets no id for this clip.
  if (clip->bar == ClipBar{ClipBar::Kind::Edit, edit}) return std::nullopt;
  auto snapshot = snapshot_clip(lib, id);
  if (!snapshot) throw Error(std::string(clips_texts::clip_gone));
  return insert_bar_clip_txn(lib, edit, *snapshot, clock);
}

// A span of this very edit put on its bar: a clip of it unless an equal one is there.
std::optional<int64_t> put_own_span_on_bar(Library& lib, int64_t edit, const PutSpan& span, const Clock& clock) {
  if (same_span_clip(lib, edit, span.from, span.to)) return std::nullopt;
  std::string title = edit_span_title(lib, edit, span.from, span.to);
  return add_span_clip(lib, edit, title, true, span.from, span.to, clock).id;
}

}  // namespace

std::optional<int64_t> clip_revision(const Library& lib, int64_t clip) {
  // None means there is no such clip, which put_in_edit_txn uses as its test that the edit exists.
  return db::first_row(
      lib, "SELECT revision FROM clips WHERE id = ?1", [](const db::Row& r) { return r.i64(0); }, clip);
}

std::vector<int64_t> put_in_edit_txn(Library& lib, int64_t edit, const std::vector<Put>& items, const PutTarget& target,
                                     const Clock& clock) {
  if (!clip_revision(lib, edit)) throw Error(std::string(clips_texts::edit_gone));
  Transaction tx(lib);
  // An index counts time-line items, so it is dropped for a bar target.
  std::optional<size_t> index = target.bar ? std::nullopt : target.index;
  // Holds new bar clips only; a put into the time line answers an empty list.
  std::vector<int64_t> made;
  auto made_one = [&](std::optional<int64_t> id) {
    if (id) made.push_back(*id);
  };
  for (const auto& item : items) {
    if (const auto* clip = std::get_if<PutClip>(&item)) {
      if (target.bar) {
        made_one(put_clip_on_bar(lib, edit, clip->id, clock));
      } else {
        add_clip_to_edit(lib, edit, clip->id, index, clock);
        // A clip goes in as one group and takes one slot, however many pieces it has.
        index = at(index, 1);
      }
      continue;
    }
    const auto* span = std::get_if<PutSpan>(&item);
    // Only a span of this same edit going to its own bar becomes a span clip. A span of another
    // clip, or one going into the time line, is turned into pieces below.
    if (span && span->clip == edit && target.bar) {
      made_one(put_own_span_on_bar(lib, edit, *span, clock));
      continue;
    }
    const auto* highlight = std::get_if<PutHighlight>(&item);
    // In the time line a highlight becomes a titled group; on a bar it falls through and becomes a
    // clip made of pieces.
    if (highlight && !target.bar) {
      if (!vod_title(lib, highlight->vod_id)) throw Error(std::string(rows_texts::vod_gone));
      auto [start, end] = checked_vod_range(lib, highlight->vod_id, highlight->start, highlight->end);
      insert_range_group(lib, edit, std::nullopt, edit, highlight->title, highlight->vod_id, start, end, index, clock);
      index = at(index, 1);
      continue;
    }
    auto put = put_items_to_pieces(lib, item);
    if (target.bar) {
      made.push_back(add_pieces_bar_clip(lib, edit, put, clock));
    } else {
      insert_edit_pieces(lib, edit, put.pieces, index, clock);
      // Moves past all pieces just put in: three pieces at index 2 send the next item to 5. Moving
      // by one would place it among them.
      index = at(index, put.pieces.size());
    }
  }
  // Reached only when every item went in; an item that throws leaves the function before the
  // commit.
  tx.commit();
  return made;
}

void add_clip_to_edit(Library& lib, int64_t edit, int64_t clip, std::optional<size_t> index, const Clock& clock) {
  auto snapshot = snapshot_clip(lib, clip);
  if (!snapshot) throw Error(std::string(clips_texts::clip_gone));
  if (clip == edit) throw Error(std::string(clips_texts::clip_into_itself));
  // The marks its pieces play travel with it, at their own VOD times; cuts stay behind.
  snapshot->marks.clear();
  // Built from the clip's current pieces and marks in place of the snapshot's own list, so a mark
  // that no piece plays is not carried along.
  for (auto& placed : map_marks_to_pieces(clip_pieces(lib, clip), clip_marks(lib, clip)))
    if (placed.mark.kind != "cut") snapshot->marks.push_back(mark_to_insert(std::move(placed.mark)));
  change_clip(lib, edit, std::nullopt, [&] { insert_group(lib, edit, *snapshot, index, clock); });
}

void add_range_piece(Library& lib, int64_t edit, std::optional<int64_t> expected, int64_t vod, int64_t start,
                     int64_t end, std::string_view title, std::optional<size_t> index, const Clock& clock) {
  // The caller's expected revision is checked here, unlike in the other puts, which pass none.
  // Start and end are already in the stored unit and go in as given, with nothing struck.
  change_clip(lib, edit, expected, [&] {
    int64_t item = insert_root_piece(lib, edit, vod, start, end, title, {});
    copy_vod_marks(lib, edit, vod, start, end, clock);
    move_item(lib, edit, item, index);
  });
}

}  // namespace larkspool
