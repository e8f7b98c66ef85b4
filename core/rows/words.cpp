#include "core/rows/words.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/json.h"
#include "core/rows/json_fields.h"
#include "core/text.h"

namespace larkspool {

std::string write_words_json(const std::vector<Word>& words) {
  Json arr = Json::array();
  for (const Word& w : words) {
    if (!std::isfinite(w.start) || !std::isfinite(w.end)) continue;
    Json o = Json::object();
    o["text"] = w.text;
    o["start"] = w.start;
    o["end"] = w.end;
    arr.push_back(std::move(o));
  }
  return write_json(arr);
}

namespace {

// A number in JSON's grammar, as the general reader reads it; false when it is not finite.
bool read_number(std::string_view text, double& out) {
  bool read = read_short_decimal(text, out);
  if (!read) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    read = ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
  }
  // "-0" is the integer 0, as the general reader has it.
  if (read && out == 0 && text.find_first_of(".eE") == std::string_view::npos) out = 0;
  return read;
}

// The layout write_words_json writes, read without building a JSON tree (searches read
// thousands of lines): plain texts without escapes, numbers in JSON's grammar. Anything
// else answers none and goes to the general reader, which also words the errors.
class WordsLayout {
public:
  explicit WordsLayout(std::string_view t) : t_(t) {}

  std::optional<std::vector<Word>> read() {
    std::vector<Word> out;
    // A word takes 30 bytes of the layout or more: room for them all, made once.
    out.reserve(t_.size() / 30);
    if (!scan([&](std::string_view text, WordTime start, WordTime finish) {
          out.push_back(Word{std::string(text), start.value(), finish.value()});
        }))
      return std::nullopt;
    return out;
  }

  // Each word to `each` (its text a view into the layout) as it is read, with its times
  // checked; false, with some words perhaps handed over already, when the text is not in
  // this layout.
  template <class Each>
  bool scan(Each&& each) {
    if (!take('[')) return false;
    if (take(']')) return end();
    do {
      std::string_view piece, start, finish;
      if (!(take("{\"text\":") && text(piece) && take(",\"start\":") && number(start) && take(",\"end\":") &&
            number(finish) && take('}')))
        return false;
      each(piece, WordTime(start), WordTime(finish));
    } while (take(','));
    return take(']') && end();
  }

private:
  bool end() const { return i_ == t_.size(); }
  bool take(char c) {
    if (i_ >= t_.size() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool take(std::string_view s) {
    if (t_.substr(i_, s.size()) != s) return false;
    i_ += s.size();
    return true;
  }
  bool text(std::string_view& out) {
    if (!take('"')) return false;
    size_t begin = i_;
    while (i_ < t_.size() && t_[i_] != '"') {
      unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c < 0x20 || c == '\\') return false;
      ++i_;
    }
    if (i_ >= t_.size()) return false;
    std::string_view piece = t_.substr(begin, i_ - begin);
    if (!is_valid_utf8(piece)) return false;
    out = piece;
    ++i_;
    return true;
  }
  // JSON's number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read a character at a time
  // in place (every word has two).
  bool number(std::string_view& out) {
    const char* const begin = t_.data() + i_;
    const char* const end = t_.data() + t_.size();
    const char* p = begin;
    auto digits = [&] {
      const char* from = p;
      while (p < end && is_ascii_digit(*p)) ++p;
      return p > from;
    };
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') ++p;
    else if (!digits()) return false;
    if (p < end && *p == '.' && (++p, !digits())) return false;
    bool exponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
      exponent = true;
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digits()) return false;
    }
    i_ += static_cast<size_t>(p - begin);
    out = std::string_view(begin, static_cast<size_t>(p - begin));
    // A number of at most 20 characters without an exponent lies well within a double's
    // range either way: checking one needs no conversion.
    double value;
    return (!exponent && out.size() <= 20) || read_number(out, value);
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

double WordTime::value() const {
  double v = 0;
  read_number(text_, v);
  return v;
}

std::optional<size_t> each_timed_word(std::string_view text,
                                      const std::function<void(std::string_view, WordTime, WordTime)>& each) {
  size_t count = 0;
  if (!WordsLayout(text).scan([&](std::string_view piece, WordTime start, WordTime end) {
        ++count;
        each(piece, start, end);
      }))
    return std::nullopt;
  return count;
}

std::vector<Word> read_words_json(std::string_view text) {
  if (auto words = WordsLayout(text).read()) return std::move(*words);
  return read_json_list<Word>(text, [](const JsonReader& r, const Json& v) {
    if (v.is_array()) {
      if (v.size() != 3) r.fail(v, "invalid length " + std::to_string(v.size()) + ", expected a word of 3 elements");
      return Word{r.string(v[0]), r.f64(v[1]), r.f64(v[2])};
    }
    StructReader s(r, v, "a word", {"text", "start", "end"}, false);
    return Word{r.string(s.require("text")), r.f64(s.require("start")), r.f64(s.require("end"))};
  });
}

}  // namespace larkspool
