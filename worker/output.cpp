/*
 * Builds the worker's JSON lines and writes them to standard output through write_stdout. A
 * process-wide atomic flag, set by stop_all_output, makes later writers park in wait_to_be_ended
 * instead of returning.
 */
#include "worker/output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/error.h"
#include "core/json.h"

namespace larkspool::worker {

std::string output_number(double v) { return json_number(v, JsonExponent::with_sign); }

std::string words_line(const std::vector<Word>& words, double end) {
  Json list = Json::array();
  for (const Word& w : words) list.push_back({{"end", w.end}, {"start", w.start}, {"text", w.text}});
  return write_json({{"end", end}, {"words", std::move(list)}}, JsonExponent::with_sign) + "\n";
}

namespace {
std::atomic<bool> stopped{false};
}  // namespace

void stop_all_output() { stopped = true; }
bool output_stopped() { return stopped.load(); }

void wait_to_be_ended() {
  // pause returns after a handled signal, hence the loop.
  for (;;) pause();
}

void write_stdout(std::string_view text) {
  // Checked once per call: a text already being written when the flag is set is still written to
  // its end.
  if (output_stopped()) wait_to_be_ended();
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
    // write may take only part of the text; the rest goes round again.
    text.remove_prefix(size_t(n));
  }
}

void write_ready_line() { write_stdout(kReadyLine); }

void write_output_line(std::vector<Word> words, double end) { write_stdout(words_line(words, end)); }

}  // namespace larkspool::worker
