#pragma once
// Clipboard items and spans of a clip's played time line turned into plain pieces, titles
// for new clips from the words spoken in them, and a clip's marks placed on its played
// time line. Read-only: nothing here writes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"
#include "core/rows/words.h"

namespace larkspool {

// The clipboard items; times are seconds (of the VOD, or of the clip's played time line
// for a span).
struct PutVod {
  int64_t id = 0;
};
struct PutRange {
  int64_t vod_id = 0;
  double start = 0, end = 0;
  std::optional<std::string> title;
};
struct PutClip {
  int64_t id = 0;
};
struct PutSpan {
  int64_t clip = 0;
  double from = 0, to = 0;
};
struct PutHighlight {
  int64_t vod_id = 0;
  double start = 0, end = 0;
  std::string title;
};
using Put = std::variant<PutVod, PutRange, PutClip, PutSpan, PutHighlight>;

// One piece made from an item or a span, in seconds of its VOD.
struct PutPiece {
  int64_t vod_id = 0;
  double start = 0, end = 0;
  std::string title;
  std::vector<SecondsPair> struck;
  bool operator==(const PutPiece&) const = default;
};

struct PutPieces {
  std::string title;
  std::vector<PutPiece> pieces;
};

// A mark of a clip placed on the clip's played time line (seconds).
struct PlacedMark {
  Mark mark;
  double at = 0;
  std::optional<double> end;
};

// The title and pieces of any item but a clip (a clip goes in as a group or a copy).
PutPieces put_items_to_pieces(const Library& lib, const Put& item);
// Fails unless [from, to) is a span that starts inside what the clip plays.
void check_edit_span(const Library& lib, int64_t clip, double from, double to);
// The parts of the pieces (in play order) that play inside [from, to), one per piece, with
// the gaps between kept parts struck.
std::vector<PutPiece> span_cuts(const std::vector<Piece>& pieces, double from, double to);
// A title from the words of the span's first cut piece.
std::string edit_span_title(const Library& lib, int64_t clip, double from, double to);
// The transcript words of a VOD that overlap [start, end), in order.
std::vector<Word> words_in_span(const Library& lib, int64_t vod, double start, double end);
// The first eight words, or "Clip at m:ss" from start when there are none.
std::string default_clip_title(const std::vector<Word>& words, double start);
// Each mark placed at most once, at the first piece of its VOD that plays it; ordered by
// place, then id.
std::vector<PlacedMark> map_marks_to_pieces(const std::vector<Piece>& pieces, const std::vector<Mark>& marks);
// The clip's marks other than cuts placed inside [from, to), as copies at their own VOD times.
std::vector<MarkToInsert> carry_marks(const Library& lib, int64_t clip, const std::vector<Piece>& pieces, double from,
                                      double to);

}  // namespace larkspool
