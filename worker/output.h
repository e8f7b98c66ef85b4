#pragma once
// The worker's standard output: one compact JSON object per line, flushed at once, written by
// the program's one JSON writer with signed exponents ("1e+16"), as the reading side expects.
#include <string>
#include <string_view>
#include <vector>

namespace larkspool::worker {

struct Word {
  std::string text;
  double start = 0;
  double end = 0;
};

inline constexpr std::string_view kReadyLine = "{\"ready\":true}\n";

// A time as the lines spell it: the writer's numbers with signed exponents ("1e+16", "2e-6").
std::string output_number(double v);
// {"end":…,"words":[{"end":…,"start":…,"text":…},…]} and a line feed.
std::string words_line(const std::vector<Word>& words, double end);

// Once standard input has closed under the watcher, the process only waits to be ended:
// nothing more is written on either stream.
void stop_all_output();
bool output_stopped();
[[noreturn]] void wait_to_be_ended();

// Writes the whole text to standard output; the operating system's error is thrown.
void write_stdout(std::string_view text);
void write_ready_line();
void write_output_line(std::vector<Word> words, double end);

}  // namespace larkspool::worker
