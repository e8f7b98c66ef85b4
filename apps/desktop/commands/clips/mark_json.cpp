/*
 * Turns marks into the JSON the interface reads. Both public forms, the full record and the row as
 * read, go through one template that reserves an upper bound of room and then writes straight into
 * it; the string versions only wrap that in a writer of their own.
 */
#include "apps/desktop/commands/clips/mark_json.h"

namespace larkspool::desktop {

namespace {
using larkspool::JsonRecordWriter;

// One writer for the record and the row alike: the same keys, in the same order. The cast
// is its stored text when that is already its JSON.
template <class Mark, class Fields>
void write_mark(larkspool::JsonWriter& w, const Mark& m, const Fields& f, const std::vector<std::string>& people,
                std::string_view cast_json = {}) {
  // Nothing below checks the room again, so this must cover the longest possible object. The 11 is
  // the number of keys written; a new key has to raise it, and a new text also needs its text_room
  // added.
  size_t bound = 11 * JsonRecordWriter::kRoomPerKey + cast_json.size();
  for (size_t n : {JsonRecordWriter::text_room(m.kind), JsonRecordWriter::text_room(m.text),
                   JsonRecordWriter::text_room(f.category), JsonRecordWriter::text_room(f.note),
                   JsonRecordWriter::text_room(f.icon), JsonRecordWriter::text_room(f.source)})
    bound += n;
  // The extra 1 per person leaves room for a separator.
  for (const std::string& p : people) bound += JsonRecordWriter::text_room(p) + 1;
  w.direct(bound, [&](char* at) {
    JsonRecordWriter r(at);
    r.integer("id", m.id).integer("vod_id", m.vod_id).text("kind", m.kind).number("start", m.at);
    r.text("text", m.text).number("end", f.end).text("category", f.category).text("note", f.note);
    // Stored JSON wins over the list; when both are empty the key is left out.
    if (!cast_json.empty()) r.raw("cast", cast_json);
    else if (!people.empty()) r.texts("cast", people);
    r.text("icon", f.icon).text("source", f.source);
    return r.close();
  });
}
}  // namespace

void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMark& m) {
  write_mark(w, m, m.fields, m.fields.people);
}

// The row carries the fields itself, so it is passed as both mark and fields. `people` is
// dereferenced even when cast_json is used, so it must never be null.
void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMarkRow& m) {
  write_mark(w, m, m, *m.people, m.cast_json);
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

}  // namespace larkspool::desktop
