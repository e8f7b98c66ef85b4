#include "core/rows/words.h"

#include <cmath>

#include "core/json.h"
#include "core/rows/json_fields.h"

namespace larkspool {

std::string write_words_json(const std::vector<Word>& words) {
  Json arr = Json::array();
  for (const Word& w : words) {
    if (!std::isfinite(w.start) || !std::isfinite(w.end)) continue;
    Json o = Json::object();
    o["text"] = w.text;
    o["start"] = w.start;
    o["end"] = w.end;
    arr.push_back(std::move(o));
  }
  return write_json(arr);
}

std::vector<Word> read_words_json(std::string_view text) {
  return read_json_list<Word>(text, [](const JsonReader& r, const Json& v) {
    if (v.is_array()) {
      if (v.size() != 3)
        r.fail(v, "invalid length " + std::to_string(v.size()) + ", expected a word of 3 elements");
      return Word{r.string(v[0]), r.f64(v[1]), r.f64(v[2])};
    }
    StructReader s(r, v, "a word", {"text", "start", "end"}, false);
    return Word{r.string(s.require("text")), r.f64(s.require("start")), r.f64(s.require("end"))};
  });
}

}  // namespace larkspool
