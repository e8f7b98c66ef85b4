#pragma once
// The store steps of `stretches`: ranges of a VOD queued for transcription, claimed by the
// transcription threads, filled with segments and finished. Every step takes a connection
// that can write. What touches several rows is one transaction (the caller's, when one is
// open), so other connections see a range's old segments or its new ones, never a mix, and
// never a VOD whose done stretches are half rewritten.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/db/library.h"
#include "core/rows/segments.h"
#include "core/rows/stretch.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// An open stretch (queued to transcribing) of exactly this range, or a new queued one.
Stretch add_stretch(const Library& lib, int64_t vod, double start, std::optional<double> end);
std::optional<Stretch> load_stretch(const Library& lib, int64_t id);

struct ClaimedStretch {
  Vod vod;
  Stretch stretch;
};
// The oldest stretch in `status` whose VOD is in the library order (and, with the flag, has
// its own file or a received one). Writes nothing: the caller claims it by its status.
std::optional<ClaimedStretch> next_stretch(const Library& lib, StretchStatus status, bool only_with_media);
int64_t count_stretches_in(const Library& lib, StretchStatus status);

// A stretch that has reached nothing, widened to the segments straddling its edges.
// "That request is gone." when it is.
Stretch snap_stretch_to_segments(const Library& lib, int64_t id);

struct SegmentRange {
  double from = 0;
  std::optional<double> to;  // none: everything from `from` on
};
// In one transaction: the VOD's segments starting in the range make way for `segments`, and
// the stretch's `reached` moves. Answers how many old segments went. All or nothing.
int64_t store_stretch_segments(Library& lib, int64_t vod, int64_t stretch, SegmentRange range,
                               const std::vector<Segment>& segments, double reached);

// On an id that doesn't exist these change nothing.
void set_stretch_status(const Library& lib, int64_t id, StretchStatus status, double progress,
                        const std::optional<std::string>& error);
void set_stretch_model(const Library& lib, int64_t id, const std::optional<std::string>& model);
void clear_stretch_reached(const Library& lib, int64_t id);
// Records the stretch's downloaded audio, which must be work/{vod}.s{id}.{ext}; none clears it.
void set_stretch_audio(const Library& lib, int64_t id, const std::optional<std::filesystem::path>& audio);

// Marks the stretch done and repaints the VOD's done stretches: a later one wins where they
// overlap, the one just finished over all, and touching pieces of one model join.
void finish_stretch(Library& lib, int64_t id);
// A stopped stretch keeps what it reached as a done stretch, or goes.
void cut_stretch(Library& lib, int64_t id);

// The VOD's stretches that are not done, by id; all of them by start, then id.
std::vector<Stretch> open_stretches(const Library& lib, int64_t vod);
std::vector<Stretch> vod_stretches(const Library& lib, int64_t vod);

// Work the program was doing when it last ended starts over: downloading goes back to
// queued, transcribing to ready.
void reset_interrupted_stretches(const Library& lib);

// The VOD's open stretches that failed go (a new transcription starts without them).
void delete_failed_stretches(const Library& lib, int64_t vod);
// Every fetched audio file is forgotten, VODs' and stretches' alike, and stretches ready with
// audio go back into the queue; one transaction, so a failure leaves every column as it was.
void forget_all_audio(Library& lib);

}  // namespace larkspool
