// The stretches column of a VOD row: SQLite's JSON array of stretch rows, read by a reader
// made for the one shape SQLite writes (a listing reads thousands of them), with the strict
// JSON reader deciding whenever the text holds anything else.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json_string.h"
#include "core/rows/json_fields.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {

namespace {
// The stretches column as SQLite's json_group_array writes it: no white space, numbers,
// null and strings. Anything else (white space, a surrogate's escape, a value of another
// kind) gives up, and the strict reader reads the text and decides.
class StretchText {
public:
  explicit StretchText(std::string_view text) : t_(text) {}

  // Into `out`, whose records are read into again (their texts keep their room); false when
  // the text is not of that shape.
  bool read(std::vector<Stretch>& out) {
    size_t n = 0;
    auto done = [&](bool read) {
      out.resize(read ? n : 0);
      return read;
    };
    if (!take('[')) return done(false);
    if (!take(']')) {
      do {
        Stretch& s = n < out.size() ? out[n] : out.emplace_back();
        ++n;
        s.audio.reset();
        if (!take('[') || !i64(s.id) || !take(',') || !i64(s.vod_id) || !take(',') || !f64(s.start) || !take(',') ||
            !opt_f64(s.end) || !take(',') || !status(s.status) || !take(',') || !f64(s.progress) || !take(',') ||
            !opt_f64(s.reached) || !take(',') || !opt_text(s.error) || !take(',') || !opt_text(s.model) || !take(']'))
          return done(false);
      } while (take(','));
      if (!take(']')) return done(false);
    }
    return done(i_ == t_.size());
  }

private:
  bool take(char c) {
    if (i_ >= t_.size() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool null() {
    if (t_.substr(i_, 4) != "null") return false;
    i_ += 4;
    return true;
  }
  // A number as JSON spells it: its text, and whether it has a fraction or an exponent.
  std::optional<std::string_view> number(bool& is_float) {
    size_t j = i_;
    auto digits = [&] {
      size_t from = j;
      while (j < t_.size() && is_ascii_digit(t_[j])) ++j;
      return j > from;
    };
    if (j < t_.size() && t_[j] == '-') ++j;
    if (j < t_.size() && t_[j] == '0') ++j;
    else if (!digits()) return std::nullopt;
    is_float = false;
    if (j < t_.size() && t_[j] == '.') {
      is_float = true;
      ++j;
      if (!digits()) return std::nullopt;
    }
    if (j < t_.size() && (t_[j] == 'e' || t_[j] == 'E')) {
      is_float = true;
      ++j;
      if (j < t_.size() && (t_[j] == '+' || t_[j] == '-')) ++j;
      if (!digits()) return std::nullopt;
    }
    std::string_view text = t_.substr(i_, j - i_);
    i_ = j;
    return text;
  }
  static bool whole(std::string_view text, int64_t& v) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
  }
  bool i64(int64_t& v) {
    bool is_float;
    auto text = number(is_float);
    return text && !is_float && whole(*text, v);
  }
  // A whole number reads as the strict reader reads it: as an integer, then widened.
  bool f64(double& v) {
    bool is_float;
    auto text = number(is_float);
    if (!text) return false;
    if (!is_float) {
      int64_t n;
      if (!whole(*text, n)) return false;
      v = double(n);
      return true;
    }
    if (read_short_decimal(*text, v)) return true;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    return ec == std::errc() && end == text->data() + text->size() && std::isfinite(v);
  }
  bool opt_f64(std::optional<double>& v) {
    if (null()) {
      v.reset();
      return true;
    }
    double d;
    if (!f64(d)) return false;
    v = d;
    return true;
  }
  // A string as the strict reader reads it: UTF-8 bytes, the short escapes SQLite writes
  // and \u escapes of one code point; a surrogate's is left to the strict reader.
  bool text(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    for (;;) {
      size_t from = i_;
      while (i_ < t_.size() && plain(t_[i_])) ++i_;
      out.append(t_.data() + from, i_ - from);
      if (i_ >= t_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        size_t len = utf8_sequence_length(t_, i_);
        if (len == 0) return false;
        out.append(t_.data() + i_, len);
        i_ += len;
        continue;
      }
      if (++i_ >= t_.size()) return false;
      const char letter = t_[i_++];
      if (const std::optional<char> escaped = json_short_escape(letter)) {
        out += *escaped;
        continue;
      }
      switch (letter) {
        case 'u': {
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k, ++i_) {
            const char h = i_ < t_.size() ? t_[i_] : 0;
            const int d = is_ascii_digit(h)      ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            cp = cp * 16 + unsigned(d);
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) return false;
          put_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }
  static bool plain(char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }
  bool opt_text(std::optional<std::string>& v) {
    if (null()) {
      v.reset();
      return true;
    }
    return text(v ? *v : v.emplace());
  }
  bool status(StretchStatus& v) {
    if (!text(word_)) return false;
    v = parse_stretch_status(word_);
    return true;
  }

  std::string_view t_;
  size_t i_ = 0;
  std::string word_;
};

std::vector<Stretch> read_stretches_strictly(std::string_view text) {
  return read_json_list<Stretch>(text, [](const JsonReader& r, const Json& e) {
    r.array(e);
    if (e.size() != 9) r.fail(e, "invalid length " + std::to_string(e.size()) + ", expected a stretch of 9 elements");
    Stretch s;
    s.id = r.i64(e[0]);
    s.vod_id = r.i64(e[1]);
    s.start = r.f64(e[2]);
    s.end = r.opt_f64(&e[3]);
    s.status = parse_stretch_status(r.string(e[4]));
    s.progress = r.f64(e[5]);
    s.reached = r.opt_f64(&e[6]);
    s.error = r.opt_string(&e[7]);
    s.model = r.opt_string(&e[8]);
    return s;
  });
}
}  // namespace

void read_stretches_json_into(std::string_view text, std::vector<Stretch>& out) {
  if (!StretchText(text).read(out)) out = read_stretches_strictly(text);
  std::sort(out.begin(), out.end(), [](const Stretch& a, const Stretch& b) { return a.id < b.id; });
}

std::vector<Stretch> read_stretches_json(std::string_view text) {
  std::vector<Stretch> out;
  read_stretches_json_into(text, out);
  return out;
}

}  // namespace larkspool
