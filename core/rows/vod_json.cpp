// The VOD record's one writer: the JSON text the interface gets, keys in the record's order.
// A listing of thousands of records is written straight into one buffer; the JSON value for
// an event is read back from the same text, so both carry the same bytes.
#include <charconv>
#include <cmath>

#include "core/rows/vod_json.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {

namespace {
class VodWriter {
public:
  explicit VodWriter(JsonWriter& w) : w_(w) {}

  void text(JsonKey key, std::string_view v) { w_.key(key).string(v); }
  void text(JsonKey key, const std::string& v) { w_.key(key).string(v); }
  void text(JsonKey key, const std::optional<std::string>& v) { w_.key(key).string(v); }
  void number(JsonKey key, double v) {
    w_.key(key);
    if (!std::isfinite(v)) {
      w_.null();
      return;
    }
    char digits[kDecimalRoom];
    w_.raw(std::string_view(digits, size_t(write_decimal(digits, v, false) - digits)));
  }
  void number(JsonKey key, const std::optional<double>& v) {
    if (v) number(key, *v);
    else w_.key(key).null();
  }
  template <class I>
  void whole(JsonKey key, I v) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    w_.key(key).raw(std::string_view(digits, size_t(end - digits)));
  }
  void whole(JsonKey key, const std::optional<int64_t>& v) {
    if (v) whole(key, *v);
    else w_.key(key).null();
  }
  void flag(JsonKey key, bool v) { w_.key(key).boolean(v); }

private:
  JsonWriter& w_;
};
}  // namespace

void write_vod_json(JsonWriter& json, const Vod& v) {
  VodWriter w(json);
  json.open_object();
  w.whole("id", v.id);
  w.text("platform", v.platform);
  w.text("platform_id", v.platform_id);
  w.text("url", v.url);
  w.text("title", v.title);
  w.text("channel", v.channel);
  w.text("channel_login", v.channel_login);
  w.text("channel_url", v.channel_url);
  w.number("duration", v.duration);
  w.text("thumbnail", v.thumbnail);
  w.text("published", v.published);
  w.text("started_at", v.started_at);
  w.text("status", stretch_status_word(v.status));
  w.number("progress", v.progress);
  w.text("error", v.error);
  w.whole("stretch", v.stretch);
  w.text("transcribed", transcribed_state_word(v.transcribed));
  w.whole("waiting", v.waiting);
  w.whole("added_at", v.added_at);
  w.text("note", v.note);
  w.text("thumb", v.thumb);
  w.text("source_path", v.source_path);
  w.flag("received", v.received);
  w.flag("media", v.media);
  w.flag("audio_only", v.audio_only);
  w.flag("outdated", v.outdated);
  w.text("chat", chat_state_word(v.chat));
  w.text("chat_error", v.chat_error);
  w.flag("listed", v.listed);
  w.text("annotations", annotations_state_word(v.annotations));
  w.flag("annotations_newer", v.annotations_newer);
  w.flag("partial", v.partial);
  json.close_object();
}

void append_vod_json(std::string& out, const Vod& v) {
  JsonWriter w;
  write_vod_json(w, v);
  out += w.text();
}

Json write_vod(const Vod& v) {
  std::string text;
  append_vod_json(text, v);
  return parse_json(text).root;
}

}  // namespace larkspool
