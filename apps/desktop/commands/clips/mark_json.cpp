#include "apps/desktop/commands/clips/mark_json.h"

#include "core/json.h"

namespace larkspool_lib {
namespace {

void text(std::string& out, const std::optional<std::string>& s) {
  out += s ? larkspool::write_json(larkspool::Json(*s)) : "null";
}

}  // namespace

void write_mark_json(std::string& out, const larkspool::VodMark& m) {
  const larkspool::MarkFields& f = m.fields;
  out += "{\"id\":" + std::to_string(m.id) + ",\"vod_id\":" + std::to_string(m.vod_id) + ",\"kind\":";
  text(out, m.kind);
  out += ",\"start\":" + larkspool::json_number(m.at) + ",\"text\":";
  text(out, m.text);
  out += ",\"end\":" + (f.end ? larkspool::json_number(*f.end) : std::string("null")) + ",\"category\":";
  text(out, f.category);
  out += ",\"note\":";
  text(out, f.note);
  if (!f.people.empty()) out += ",\"cast\":" + larkspool::write_json(larkspool::Json(f.people));
  out += ",\"icon\":";
  text(out, f.icon);
  out += ",\"source\":";
  text(out, f.source);
  out += "}";
}

std::string write_mark_list_json(const std::vector<larkspool::VodMark>& marks) {
  std::string out = "[";
  for (size_t k = 0; k < marks.size(); ++k) {
    if (k) out += ",";
    write_mark_json(out, marks[k]);
  }
  return out + "]";
}

}  // namespace larkspool_lib
