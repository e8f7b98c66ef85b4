#pragma once
// A transcript line's timed words: the one record of them and the one form they are stored
// in (column `words` of `segments`), read by the transcript store and the search alike.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

struct Word {
  std::string text;
  double start = 0;
  double end = 0;
  bool operator==(const Word&) const = default;
};

// Compact: [{"text":…,"start":…,"end":…},…]. A word whose time is not a finite number is
// left out: a null time would make the whole transcript unreadable.
std::string write_words_json(const std::vector<Word>& words);
// Members in any order (others skipped), or a word as the array [text, start, end]. Errors
// are the JSON reader's.
std::vector<Word> read_words_json(std::string_view text);
// A word's time as laid out, checked to be a number read_words_json reads: read when it is
// wanted, as a search wants the times of few of a line's words.
class WordTime {
public:
  explicit WordTime(std::string_view checked) : text_(checked) {}
  // The time read_words_json reads from the same text.
  double value() const;

private:
  std::string_view text_;
};

// The words, their texts in order and uncopied with their times checked but not read, where
// the text is in the layout write_words_json writes (a search looks at a line's words
// before it makes them): how many there are. None for any other layout, which only
// read_words_json reads; some words may have been handed over before that showed.
std::optional<size_t> each_timed_word(std::string_view text,
                                      const std::function<void(std::string_view, WordTime, WordTime)>& each);

}  // namespace larkspool
