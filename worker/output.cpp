#include "worker/output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"

namespace larkspool::worker {

std::string output_number(double v) {
  if (!std::isfinite(v)) return "null";
  return format_decimal(v, /*signed_exponent=*/true);
}

std::string words_line(const std::vector<Word>& words, double end) {
  std::string out = "{\"end\":";
  out += output_number(end);
  out += ",\"words\":[";
  bool first = true;
  for (const Word& w : words) {
    if (!first) out += ',';
    first = false;
    out += "{\"end\":";
    out += output_number(w.end);
    out += ",\"start\":";
    out += output_number(w.start);
    out += ",\"text\":";
    out += write_json(Json(w.text));
    out += '}';
  }
  out += "]}\n";
  return out;
}

namespace {
std::atomic<bool> stopped{false};
}  // namespace

void stop_all_output() { stopped = true; }
bool output_stopped() { return stopped.load(); }

void wait_to_be_ended() {
  for (;;) pause();
}

void write_stdout(std::string_view text) {
  if (output_stopped()) wait_to_be_ended();
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
    text.remove_prefix(size_t(n));
  }
}

void write_ready_line() { write_stdout(kReadyLine); }

void write_output_line(std::vector<Word> words, double end) {
  write_stdout(words_line(words, end));
}

}  // namespace larkspool::worker
