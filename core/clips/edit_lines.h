#pragma once
// The words spoken along an edit's own time line: the transcript lines under the played
// parts of its pieces, cut to each part and moved onto the edit (parts laid end to end from
// 0), and caption lines for the same speech, sorted by start and paced so one ends where the
// next begins. Each VOD's transcript is read once per call, however many parts use it.
#include <cstdint>
#include <vector>

#include "core/db/library.h"
#include "core/rows/segments.h"

namespace larkspool {

// One transcript line cut to a played part [a, b) of its VOD: the cut line on the edit's
// time line, the VOD times [s, e] it was cut to and the shift onto the edit.
struct CutLine {
  Segment line;
  double s = 0, e = 0, shift = 0;
  bool to_part_end = false;  // the cut reaches the end of its part
};

// The cut lines in walk order: pieces in play order, parts in order, lines by start.
std::vector<CutLine> cut_edit_lines(const Library& lib, int64_t edit);

// The edit's transcript lines, in walk order, each with its VOD line's speaker.
std::vector<TranscriptLine> edit_lines(const std::vector<CutLine>& cut);
// Its caption lines: each cut line's word groups, clamped to the cut, sorted by start (ties
// in walk order); each but the last ends at the next one's start at most, and a caption whose
// words ran past its part's end first gets 0.6 s more when a pause follows.
std::vector<TranscriptLine> edit_captions(const std::vector<CutLine>& cut);

}  // namespace larkspool
