/*
 * Turns clip, bar, edit and progress records into JSON along two routes. Bars and clips are
 * written as text straight into a JsonWriter's buffer, and their Json values come from parsing
 * that text. Edits and progress are built as Json objects key by key, with the parsed bar borrowed
 * for snippet_of. The pointer form of write_clip_bar is the shared core: it serves both the
 * standalone bar and the one nested in a clip record.
 */
#include "core/clips/clip_json.h"

#include <cstring>

#include "core/clips/render_rows.h"

namespace larkspool {

namespace {
Json encoding_or_null(const std::optional<ClipEncoding>& e) { return e ? clip_encoding_json(*e) : Json(nullptr); }
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
}  // namespace

char* write_clip_bar(char* at, const ClipBar& bar) {
  if (bar.kind == ClipBar::Kind::None) {
    // Four bytes with no terminator; the returned pointer alone marks the end.
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  JsonRecordWriter r(at);
  r.text("kind", bar.kind == ClipBar::Kind::Vod ? "vod" : "edit").integer("id", bar.id);
  return r.close();
}

void write_clip_bar(JsonWriter& w, const ClipBar& bar) {
  // The longest bar text fits the room: {"kind":"edit","id":-9223372036854775808} is 41 bytes.
  w.direct(kClipBarRoom, [&](char* at) { return write_clip_bar(at, bar); });
}

Json clip_bar_json(const ClipBar& bar) {
  JsonWriter w;
  write_clip_bar(w, bar);
  return parse_json(w.text()).root;
}

void write_clip_json(JsonWriter& w, const Clip& c) {
  // One record written in place: a bar of a thousand clips is written at the cost of its bytes.
  const std::string_view status = clip_status_word(c.status);
  // Must stay an upper bound for the record below: 14 is its number of keys, so a new field raises
  // it, and a new text field also joins the loop, since its room depends on its content.
  size_t bound = 14 * JsonRecordWriter::kRoomPerKey + kClipBarRoom + kClipEncodingRoom;
  for (size_t n : {JsonRecordWriter::text_room(c.title), JsonRecordWriter::text_room(status),
                   JsonRecordWriter::text_room(c.file_path), JsonRecordWriter::text_room(c.error)})
    bound += n;
  w.direct(bound, [&](char* at) {
    JsonRecordWriter r(at);
    r.integer("id", c.id).integer("vod_id", c.vod_id).number("start", c.start).number("end", c.end);
    r.text("title", c.title).text("status", status).text("file_path", c.file_path).text("error", c.error);
    r.boolean("shown", c.shown).integer("revision", c.revision);
    r.value("bar", [&](char* p) { return write_clip_bar(p, c.bar); }).number("length", c.length);
    // An absent encoding still writes its key, so the set of keys is the same for each clip.
    if (c.encoding) r.value("encoding", [&](char* p) { return write_clip_encoding(p, *c.encoding); });
    else r.raw("encoding", "null");
    r.boolean("plain", c.plain);
    return r.close();
  });
}

Json clip_json(const Clip& c) {
  JsonWriter w;
  write_clip_json(w, c);
  return parse_json(w.text()).root;
}

Json edit_json(const Edit& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["title"] = e.title;
  j["status"] = std::string(clip_status_word(e.status));
  j["file_path"] = or_null(e.file_path);
  j["error"] = or_null(e.error);
  j["revision"] = e.revision;
  j["current"] = e.current;
  j["encoding"] = encoding_or_null(e.encoding);
  j["pieces"] = e.pieces;
  j["length"] = e.length;
  Json vods = Json::array();
  for (int64_t v : e.vod_ids) vods.push_back(v);
  j["vod_ids"] = std::move(vods);
  Json ranges = Json::array();
  for (const PlayedRange& r : e.ranges) {
    Json o = Json::object();
    o["vod_id"] = r.vod_id;
    o["start"] = r.start;
    o["end"] = r.end;
    ranges.push_back(std::move(o));
  }
  j["ranges"] = std::move(ranges);
  j["snippet_of"] = clip_bar_json(e.snippet_of);
  return j;
}

Json progress_json(int64_t id, double progress) {
  Json j = Json::object();
  j["id"] = id;
  j["progress"] = progress;
  return j;
}

}  // namespace larkspool
