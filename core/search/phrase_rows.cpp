#include <algorithm>
#include <iterator>

#include "core/search/lines_internal.h"

namespace larkspool {

std::vector<int64_t> two_word_phrase_rows(const Library& lib, const std::vector<int64_t>& first_ids,
                                          const std::vector<int64_t>& second_ids, const std::string& second,
                                          std::pair<int64_t, int64_t> range) {
  std::vector<int64_t> out;
  std::set_intersection(first_ids.begin(), first_ids.end(), second_ids.begin(), second_ids.end(),
                        std::back_inserter(out));
  db::FtsTokenizer tok(lib);
  // The lines before a line, nearest first, in the order the line window holds them.
  db::Statement before = lib.prepare(
      "SELECT p.id, p.text FROM segments q JOIN segments p ON p.vod_id = q.vod_id AND (p.start, p.id) < (q.start, q.id)\n"
      "WHERE q.id = ?1 ORDER BY p.start DESC, p.id DESC");
  db::Row r(before);
  for (int64_t q : match_rowids(lib, VodTable::Segments, "^\"" + second + "\"", range)) {
    before.reset();
    before.bind(1, q);
    while (before.step()) {
      int64_t p = r.i64(0);
      if (std::binary_search(first_ids.begin(), first_ids.end(), p)) {
        out.push_back(p);
        out.push_back(q);
        break;
      }
      // Lines without words of the index are passed over, as the phrase passes over them.
      if (!tok.tokens(r.text(1)).empty()) break;
    }
  }
  before.reset();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace larkspool
