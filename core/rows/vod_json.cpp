// The VOD record's one writer: the JSON text the interface gets, keys in the record's order.
// A listing of thousands of records is written straight into one buffer; the JSON value for
// an event is read back from the same text, so both carry the same bytes.
#include <charconv>
#include <cmath>

#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {

namespace {
class VodWriter {
public:
  explicit VodWriter(std::string& out) : out_(out) {}

  // `key` is the member's name with its quotes, colon and leading comma: ",\"url\":".
  void text(std::string_view key, std::string_view v) {
    out_ += key;
    append_quoted(out_, v, QuoteStyle::json);
  }
  void text(std::string_view key, const std::string& v) { text(key, std::string_view(v)); }
  void text(std::string_view key, const std::optional<std::string>& v) {
    if (v) text(key, std::string_view(*v));
    else null(key);
  }
  void word(std::string_view key, std::string_view v) { text(key, v); }
  void number(std::string_view key, double v) {
    out_ += key;
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    char digits[kDecimalRoom];
    out_.append(digits, write_decimal(digits, v, false));
  }
  void number(std::string_view key, const std::optional<double>& v) {
    if (v) number(key, *v);
    else null(key);
  }
  template <class I>
  void whole(std::string_view key, I v) {
    out_ += key;
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out_.append(digits, end);
  }
  void whole(std::string_view key, const std::optional<int64_t>& v) {
    if (v) whole(key, *v);
    else null(key);
  }
  void flag(std::string_view key, bool v) {
    out_ += key;
    out_ += v ? "true" : "false";
  }

private:
  void null(std::string_view key) {
    out_ += key;
    out_ += "null";
  }
  std::string& out_;
};
}  // namespace

void append_vod_json(std::string& out, const Vod& v) {
  VodWriter w(out);
  w.whole("{\"id\":", v.id);
  w.text(",\"platform\":", v.platform);
  w.text(",\"platform_id\":", v.platform_id);
  w.text(",\"url\":", v.url);
  w.text(",\"title\":", v.title);
  w.text(",\"channel\":", v.channel);
  w.text(",\"channel_login\":", v.channel_login);
  w.text(",\"channel_url\":", v.channel_url);
  w.number(",\"duration\":", v.duration);
  w.text(",\"thumbnail\":", v.thumbnail);
  w.text(",\"published\":", v.published);
  w.text(",\"started_at\":", v.started_at);
  w.word(",\"status\":", stretch_status_word(v.status));
  w.number(",\"progress\":", v.progress);
  w.text(",\"error\":", v.error);
  w.whole(",\"stretch\":", v.stretch);
  w.word(",\"transcribed\":", transcribed_state_word(v.transcribed));
  w.whole(",\"waiting\":", v.waiting);
  w.whole(",\"added_at\":", v.added_at);
  w.text(",\"note\":", v.note);
  w.text(",\"thumb\":", v.thumb);
  w.text(",\"source_path\":", v.source_path);
  w.flag(",\"received\":", v.received);
  w.flag(",\"media\":", v.media);
  w.flag(",\"audio_only\":", v.audio_only);
  w.flag(",\"outdated\":", v.outdated);
  w.word(",\"chat\":", chat_state_word(v.chat));
  w.text(",\"chat_error\":", v.chat_error);
  w.flag(",\"listed\":", v.listed);
  w.word(",\"annotations\":", annotations_state_word(v.annotations));
  w.flag(",\"annotations_newer\":", v.annotations_newer);
  w.flag(",\"partial\":", v.partial);
  out += '}';
}

Json write_vod(const Vod& v) {
  std::string text;
  append_vod_json(text, v);
  return parse_json(text).root;
}

}  // namespace larkspool
