/*
 * Turns a stream of timed words into segments. The grouper keeps unclosed words between calls, so
 * a sentence may span several batches; each close hands them to the joining function and leaves
 * the list empty.
 */
#include "core/pipeline/word_segments.h"

#include <string_view>
#include <utility>

namespace larkspool {

namespace {
bool ends_sentence(std::string_view text) {
  return text.ends_with(".") || text.ends_with("?") || text.ends_with("!") || text.ends_with("\u2026");
}
}  // namespace

Segment segment_of(std::vector<Word> words) {
  Segment s;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) s.text += ' ';
    s.text += words[i].text;
  }
  if (!words.empty()) {
    s.start = words.front().start;
    s.end = words.back().end;
  }
  s.words = std::move(words);
  return s;
}

std::vector<Segment> WordGrouper::add(const std::vector<Word>& words) {
  std::vector<Segment> closed;
  auto close = [&] { closed.push_back(segment_of(std::exchange(pending_, {}))); };
  for (const Word& w : words) {
    // Tested before the word is added, so a long gap leaves it to begin the next segment.
    if (!pending_.empty() && w.start - pending_.back().end > segment_pause) close();
    pending_.push_back(w);
    if (ends_sentence(w.text)) {
      // A shorter sentence stays pending and runs on: "Yes." waits and joins the words after it.
      if (pending_.size() >= sentence_min_words) close();
    } else if (pending_.size() >= segment_max_words) {
      close();
    }
  }
  return closed;
}

std::vector<Segment> WordGrouper::take_pending() {
  if (pending_.empty()) return {};
  return {segment_of(std::exchange(pending_, {}))};
}

}  // namespace larkspool
