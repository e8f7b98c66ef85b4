/*
 * Adds clips for ranges and changes single clips. The four add commands meet in add_ranges, which
 * handles all ranges in one transaction and collects which clips need cutting. The commands that
 * keep, rename or resize a clip pass their change to change_one as a function. Both paths snapshot
 * the document first and record the undo entry after the commit, so the entry holds the state from
 * before the change.
 */
#include "apps/desktop/commands/clips/clip_commands.h"

#include <algorithm>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_change.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/bars.h"
#include "core/clips/clip_json.h"
#include "core/clips/clip_range.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"
#include "core/clips/span_clips.h"
#include "core/error.h"
#include "core/paths/clip_names.h"
#include "core/rows/messages.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

namespace {

// What a transaction hands to the code after the lock. to_cut can be shorter than clips, because a
// clip standing in with a fitting file is returned without being cut.
struct Added {
  std::vector<Clip> clips;      // one per range, in range order
  std::vector<int64_t> to_cut;  // in the order met
};

// The clip that stands in for the range, else none.
std::optional<Clip> standing_in(const Library& lib, int64_t vod, double start, double end, bool plain_only) {
  for (Clip& c : larkspool::clip_with_range(lib, vod, start, end))
    if (!plain_only || c.plain) return std::move(c);
  return std::nullopt;
}

// A clip standing in is cut again only when its cut failed or its file no longer fits.
bool to_cut_again(const Clip& c, const larkspool::ClipEncoding& encoding) {
  // A failed cut is tried again whatever its encoding. A clip that is neither failed nor ready is
  // left as it is, and a ready one is compared by its file and the encoding it was made with.
  if (c.status == ClipStatus::Error) return true;
  return c.status == ClipStatus::Ready && c.file_path &&
         !larkspool::render_file_ext(*c.file_path, c.encoding, encoding);
}

// Looks for a clip standing in before making one. Ranges are handled in turn within the same
// transaction, so a later range also sees the clips that earlier ones inserted.
void add_range(Library& lib, int64_t vod, TimeRange range, bool shown, bool plain_only,
               const larkspool::ClipEncoding& encoding, const larkspool::Clock& clock, Added& out) {
  auto [start, end] = range;
  if (auto found = standing_in(lib, vod, start, end, plain_only)) {  // checks the range first
    // Asking for a hidden clip never hides one that is already shown; the flag only moves towards
    // shown.
    if (shown && !found->shown) larkspool::keep_clip_shown(lib, found->id);
    if (to_cut_again(*found, encoding)) {
      larkspool::set_render_status(lib, found->id, ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
      out.to_cut.push_back(found->id);
    }
    // The clip is read again because the lines above may have changed its shown flag and status
    // since it was found.
    out.clips.push_back(clip_or_gone(lib, found->id));
    return;
  }
  // When the VOD's length is known, the end stops there: 590 to 610 in a VOD of 600 seconds
  // becomes 590 to 600. The title is then made from the words in that shortened span.
  if (auto length = larkspool::vod_duration(lib, vod)) end = std::min(end, *length);
  std::string title = larkspool::default_clip_title(larkspool::words_in_span(lib, vod, start, end), start);
  auto owner = larkspool::whole_clip_of(lib, vod);
  if (!owner) throw Error(std::string(larkspool::rows_texts::vod_gone));
  // A hidden clip is no part of the VOD's state: its revision stays.
  int64_t id = shown ? larkspool::insert_shown_range_clip(lib, title, *owner, start, end, vod, std::nullopt, clock)
                     : larkspool::insert_range_clip(lib, title, *owner, false, start, end, vod, clock);
  out.clips.push_back(clip_or_gone(lib, id));
  out.to_cut.push_back(id);
}

// The encoding is read once, before the lock, so all ranges are judged against the same settings
// and no settings file is read while the library is held.
std::vector<Clip> add_ranges(AppState& state, int64_t vod, const std::vector<TimeRange>& ranges, bool shown,
                             bool plain_only) {
  const larkspool::ClipEncoding encoding = current_clip_encoding(state.folders);
  Added added = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    if (!larkspool::get_vod(lib, vod)) throw Error(std::string(larkspool::rows_texts::vod_gone));
    Doc doc{Doc::Kind::vod, vod};
    // The snapshot must come before the transaction; taken later it would already hold the new
    // clips, and undo would restore nothing.
    auto before = snapshot_or_none(lib, doc);
    // One transaction covers all ranges, so if the third is refused, the clips made for the first
    // two are rolled back and no undo entry is pushed.
    Added out = larkspool::in_transaction(lib, [&](Library& l) {
      Added a;
      for (const TimeRange& r : ranges) add_range(l, vod, r, shown, plain_only, encoding, *state.clock, a);
      return a;
    });
    larkspool::push_undo_entry(state.undo_history, lib, doc, one_or_many(ranges.size(), "Clip added", "Clips added"),
                               std::move(before));
    return out;
  });
  // Jobs are handed over only after the transaction has committed, so the lane never gets a clip
  // that was rolled back. For hidden clips 7, 8 and 9, urging 9, then 8, then 7 leaves 7 in front.
  if (shown) {
    for (int64_t id : added.to_cut) push_job(state.jobs->clips, id);
  } else {
    // Last first, so the hidden clips are cut in their order before anything that waits.
    for (auto it = added.to_cut.rbegin(); it != added.to_cut.rend(); ++it) urge(state.jobs->clips, *it);
  }
  return std::move(added.clips);
}

larkspool::Json clips_json(const std::vector<Clip>& clips) {
  larkspool::Json out = larkspool::Json::array();
  for (const Clip& c : clips) out.push_back(larkspool::clip_json(c));
  return out;
}

// One change of one clip in the order every clip change follows; `announce` sends `clip`.
template <class F>
Clip change_one(AppState& state, int64_t id, std::string_view label, bool announce, F&& change) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    // The document is worked out from the clip as it stands before the change; a missing clip
    // throws here, before anything is written.
    Doc doc = doc_of_clip(clip_or_gone(lib, id));
    auto before = snapshot_or_none(lib, doc);
    larkspool::in_transaction(lib, [&](Library& l) { change(l); });
    larkspool::push_undo_entry(state.undo_history, lib, doc, std::string(label), std::move(before));
    // The aftermath comes before the announcement, so the clip read for the event already shows a
    // render put back to Waiting.
    after_clip_change(state, lib, doc);
    if (announce) {
      try {
        if (auto now = larkspool::get_clip(lib, id)) emit_clip(state.events, *now);
      } catch (const std::exception&) {
        // The change stands; the page reads the clip with the answer.
      }
    }
    // Read last, still under the lock, so the answer includes what both the change and the
    // aftermath did.
    return clip_or_gone(lib, id);
  });
}

}  // namespace

// front() is valid because one range gives exactly one clip, or add_ranges throws.
larkspool::Json cmd_add_clip(AppState& state, int64_t vod_id, double start, double end, bool shown) {
  return larkspool::clip_json(add_ranges(state, vod_id, {{start, end}}, shown, false).front());
}
larkspool::Json cmd_add_piece_clip(AppState& state, int64_t vod_id, double start, double end, bool shown) {
  return larkspool::clip_json(add_ranges(state, vod_id, {{start, end}}, shown, true).front());
}
larkspool::Json cmd_add_clips(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges) {
  return clips_json(add_ranges(state, vod_id, ranges, true, false));
}
larkspool::Json cmd_add_piece_clips(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges) {
  return clips_json(add_ranges(state, vod_id, ranges, true, true));
}

larkspool::Json cmd_keep_clip(AppState& state, int64_t id) {
  return larkspool::clip_json(
      change_one(state, id, "Clip added", true, [&](Library& lib) { larkspool::keep_clip_shown(lib, id); }));
}

larkspool::Json cmd_rename_clip(AppState& state, int64_t id, std::string title) {
  // The title is cleaned before the library is locked, so an empty name is refused without a
  // snapshot or an undo entry.
  auto cleaned = larkspool::clean_title(title);
  if (!cleaned) throw Error(std::string(clip_texts::needs_a_name));
  return larkspool::clip_json(change_one(state, id, "Clip renamed", true,
                                         [&](Library& lib) { larkspool::rename_clip_txn(lib, id, *cleaned); }));
}

larkspool::Json cmd_set_clip_range(AppState& state, int64_t id, double start, double end) {
  Clip clip =
      change_one(state, id, "Clip resized", false, [&](Library& lib) { larkspool::resize_clip(lib, id, start, end); });
  // Stopping and queueing happen here regardless of what the aftermath decided, since it returns
  // early for some clips. The running cut has the old range, so it is stopped before the clip is
  // queued.
  stop_running_job(state.jobs->clips, id);
  enqueue_job(state.jobs->clips, id);
  return larkspool::clip_json(clip);
}

}  // namespace larkspool::desktop
