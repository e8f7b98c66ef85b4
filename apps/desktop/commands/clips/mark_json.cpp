#include "apps/desktop/commands/clips/mark_json.h"

namespace larkspool_lib {

void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMark& m) {
  const larkspool::MarkFields& f = m.fields;
  w.open_object();
  w.key("id").integer(m.id);
  w.key("vod_id").integer(m.vod_id);
  w.key("kind").string(m.kind);
  w.key("start").number(m.at);
  w.key("text").string(m.text);
  w.key("end");
  if (f.end) w.number(*f.end);
  else w.null();
  w.key("category").string(f.category);
  w.key("note").string(f.note);
  if (!f.people.empty()) {
    w.key("cast").open_array();
    for (const std::string& p : f.people) w.string(p);
    w.close_array();
  }
  w.key("icon").string(f.icon);
  w.key("source").string(f.source);
  w.close_object();
}

std::string write_mark_json(const larkspool::VodMark& m) {
  larkspool::JsonWriter w;
  write_mark_json(w, m);
  return w.take();
}

std::string write_mark_list_json(const std::vector<larkspool::VodMark>& marks) {
  larkspool::JsonWriter w;
  w.open_array();
  for (const larkspool::VodMark& m : marks) write_mark_json(w, m);
  w.close_array();
  return w.take();
}

}  // namespace larkspool_lib
