#pragma once
// Grouping the worker's words into transcript segments: a segment closes at a sentence end
// (three words or more), before a pause of more than 1.5 s, or at forty words, which keeps
// lines short enough to read and search. Words not yet closed stay pending.
#include <cstddef>
#include <vector>

#include "core/rows/segments.h"
#include "core/rows/words.h"

namespace larkspool {

inline constexpr double segment_pause = 1.5;
inline constexpr size_t sentence_min_words = 3;
inline constexpr size_t segment_max_words = 40;

// One segment of the words: texts joined with single spaces, from the first start to the
// last end.
Segment segment_of(std::vector<Word> words);

class WordGrouper {
public:
  // Takes the words (in seconds of the VOD) in order; answers the segments they closed.
  std::vector<Segment> add(const std::vector<Word>& words);
  bool has_pending() const { return !pending_.empty(); }
  double first_pending_start() const { return pending_.front().start; }
  // The pending words as one segment, none when there are none; nothing stays pending.
  std::vector<Segment> take_pending();

private:
  std::vector<Word> pending_;
};

}  // namespace larkspool
