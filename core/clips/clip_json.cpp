#include "core/clips/clip_json.h"

#include "core/clips/render_rows.h"

namespace larkspool {

namespace {
Json encoding_or_null(const std::optional<ClipEncoding>& e) { return e ? clip_encoding_json(*e) : Json(nullptr); }
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
}  // namespace

void write_clip_bar(JsonWriter& w, const ClipBar& bar) {
  if (bar.kind == ClipBar::Kind::None) {
    w.null();
    return;
  }
  w.open_object();
  w.key("kind").string(bar.kind == ClipBar::Kind::Vod ? "vod" : "edit");
  w.key("id").integer(bar.id);
  w.close_object();
}

Json clip_bar_json(const ClipBar& bar) {
  JsonWriter w;
  write_clip_bar(w, bar);
  return parse_json(w.text()).root;
}

void write_clip_json(JsonWriter& w, const Clip& c) {
  w.open_object();
  w.key("id").integer(c.id);
  w.key("vod_id").integer(c.vod_id);
  w.key("start").number(c.start);
  w.key("end").number(c.end);
  w.key("title").string(c.title);
  w.key("status").string(clip_status_word(c.status));
  w.key("file_path").string(c.file_path);
  w.key("error").string(c.error);
  w.key("shown").boolean(c.shown);
  w.key("revision").integer(c.revision);
  w.key("bar");
  write_clip_bar(w, c.bar);
  w.key("length").number(c.length);
  w.key("encoding");
  if (c.encoding) write_clip_encoding(w, *c.encoding);
  else w.null();
  w.key("plain").boolean(c.plain);
  w.close_object();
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
