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
// A number as the record spells it: the shortest digits that read back, none for a value
// that is not finite.
struct Decimal {
  explicit Decimal(double v) {
    if (std::isfinite(v)) size = size_t(write_decimal(digits, v, false) - digits);
  }
  std::string_view json() const { return size ? std::string_view(digits, size) : std::string_view("null"); }
  char digits[kDecimalRoom];
  size_t size = 0;
};

std::string_view word(bool v) { return v ? "true" : "false"; }

class VodRecord {
public:
  explicit VodRecord(char* at) : r_(at) {}
  VodRecord& text(JsonKey k, std::string_view v) {
    r_.text(k, v);
    return *this;
  }
  VodRecord& text(JsonKey k, const std::string& v) { return text(k, std::string_view(v)); }
  VodRecord& text(JsonKey k, const std::optional<std::string>& v) {
    r_.text(k, v);
    return *this;
  }
  VodRecord& number(JsonKey k, const std::optional<double>& v) {
    r_.raw(k, v ? Decimal(*v).json() : "null");
    return *this;
  }
  VodRecord& whole(JsonKey k, const std::optional<int64_t>& v) {
    if (v) r_.integer(k, *v);
    else r_.raw(k, "null");
    return *this;
  }
  VodRecord& flag(JsonKey k, bool v) {
    r_.raw(k, word(v));
    return *this;
  }
  char* close() { return r_.close(); }

private:
  JsonRecordWriter r_;
};

constexpr size_t kVodKeys = 32;
}  // namespace

void write_vod_json(JsonWriter& json, const Vod& v) {
  // One check for room for the whole record: its keys and numbers, and its texts' room.
  size_t bound = kVodKeys * JsonRecordWriter::kRoomPerKey;
  for (size_t n : {JsonRecordWriter::text_room(v.platform), JsonRecordWriter::text_room(v.platform_id),
                   JsonRecordWriter::text_room(v.url), JsonRecordWriter::text_room(v.title),
                   JsonRecordWriter::text_room(v.channel), JsonRecordWriter::text_room(v.channel_login),
                   JsonRecordWriter::text_room(v.channel_url), JsonRecordWriter::text_room(v.thumbnail),
                   JsonRecordWriter::text_room(v.published), JsonRecordWriter::text_room(v.started_at),
                   JsonRecordWriter::text_room(v.error), JsonRecordWriter::text_room(v.note),
                   JsonRecordWriter::text_room(v.thumb), JsonRecordWriter::text_room(v.source_path),
                   JsonRecordWriter::text_room(v.chat_error)})
    bound += n;
  json.direct(bound, [&](char* at) {
    VodRecord w(at);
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
    w.whole("waiting", int64_t(v.waiting));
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
    return w.close();
  });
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
