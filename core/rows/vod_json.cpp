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

// The record's members in their order, to a writer or to the count of their room alike: a
// member written is always a member counted.
template <class Fields>
void vod_fields(const Vod& v, Fields& w) {
  w.whole("id", v.id);
  w.text("platform", std::string_view(v.platform));
  w.text("platform_id", std::string_view(v.platform_id));
  w.text("url", std::string_view(v.url));
  w.text("title", std::string_view(v.title));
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
}

// The room the record's members take at most: each key with a number's room, and each text's.
class VodRoom {
public:
  void text(JsonKey, std::string_view v) { bytes += JsonRecordWriter::kRoomPerKey + JsonRecordWriter::text_room(v); }
  void text(JsonKey, const std::optional<std::string>& v) {
    bytes += JsonRecordWriter::kRoomPerKey + JsonRecordWriter::text_room(v);
  }
  void number(JsonKey, const std::optional<double>&) { bytes += JsonRecordWriter::kRoomPerKey; }
  void whole(JsonKey, const std::optional<int64_t>&) { bytes += JsonRecordWriter::kRoomPerKey; }
  void flag(JsonKey, bool) { bytes += JsonRecordWriter::kRoomPerKey; }
  size_t bytes = 0;
};

class VodRecord {
public:
  explicit VodRecord(char* at) : r_(at) {}
  void text(JsonKey k, std::string_view v) { r_.text(k, v); }
  void text(JsonKey k, const std::optional<std::string>& v) { r_.text(k, v); }
  void number(JsonKey k, const std::optional<double>& v) { r_.raw(k, v ? Decimal(*v).json() : "null"); }
  void whole(JsonKey k, const std::optional<int64_t>& v) {
    if (v) r_.integer(k, *v);
    else r_.raw(k, "null");
  }
  void flag(JsonKey k, bool v) { r_.raw(k, word(v)); }
  char* close() { return r_.close(); }

private:
  JsonRecordWriter r_;
};
}  // namespace

void write_vod_json(JsonWriter& json, const Vod& v) {
  // One check for room for the whole record.
  VodRoom room;
  vod_fields(v, room);
  json.direct(room.bytes, [&](char* at) {
    VodRecord w(at);
    vod_fields(v, w);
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
