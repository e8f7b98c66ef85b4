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

Json clip_bar_json(const ClipBar& bar) {
  if (bar.kind == ClipBar::Kind::None) return nullptr;
  Json j = Json::object();
  j["kind"] = bar.kind == ClipBar::Kind::Vod ? "vod" : "edit";
  j["id"] = bar.id;
  return j;
}

Json clip_json(const Clip& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["vod_id"] = c.vod_id;
  j["start"] = c.start;
  j["end"] = c.end;
  j["title"] = c.title;
  j["status"] = std::string(clip_status_word(c.status));
  j["file_path"] = or_null(c.file_path);
  j["error"] = or_null(c.error);
  j["shown"] = c.shown;
  j["revision"] = c.revision;
  j["bar"] = clip_bar_json(c.bar);
  j["length"] = c.length;
  j["encoding"] = encoding_or_null(c.encoding);
  j["plain"] = c.plain;
  return j;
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
