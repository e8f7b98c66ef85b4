#include "apps/desktop/commands/clips/mark_json.h"

namespace larkspool::desktop {

namespace {
template <class T>
void text_or_null(larkspool::JsonWriter& w, const std::optional<T>& v) {
  if (v) w.string(*v);
  else w.null();
}

// One writer for the record and the row alike: the same keys, in the same order.
template <class Mark, class Fields>
void write_mark(larkspool::JsonWriter& w, const Mark& m, const Fields& f, const std::vector<std::string>& people) {
  w.open_object();
  w.key("id").integer(m.id);
  w.key("vod_id").integer(m.vod_id);
  w.key("kind").string(m.kind);
  w.key("start").number(m.at);
  w.key("text");
  text_or_null(w, m.text);
  w.key("end");
  if (f.end) w.number(*f.end);
  else w.null();
  w.key("category");
  text_or_null(w, f.category);
  w.key("note");
  text_or_null(w, f.note);
  if (!people.empty()) {
    w.key("cast").open_array();
    for (const std::string& p : people) w.string(p);
    w.close_array();
  }
  w.key("icon");
  text_or_null(w, f.icon);
  w.key("source").string(f.source);
  w.close_object();
}
}  // namespace

void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMark& m) {
  write_mark(w, m, m.fields, m.fields.people);
}

void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMarkRow& m) { write_mark(w, m, m, *m.people); }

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

}  // namespace larkspool::desktop
