#include "worker/output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/error.h"
#include "core/json.h"

namespace larkspool::worker {

std::string output_number(double v) {
  if (!std::isfinite(v)) return "null";
  std::string out;
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  if (v == 0) return out + "0.0";
  // Shortest digits and their decimal exponent, from the scientific spelling.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, size_t(r.ptr - buf));
  size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = sci.substr(e_at + 1);
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);

  if (exp >= 0 && exp <= 15) {
    size_t int_len = size_t(exp) + 1;
    if (digits.size() > int_len) {
      out += digits.substr(0, int_len);
      out += '.';
      out += digits.substr(int_len);
    } else {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    }
  } else if (exp >= -5 && exp < 0) {
    out += "0.";
    out.append(size_t(-exp - 1), '0');
    out += digits;
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
  }
  return out;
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
