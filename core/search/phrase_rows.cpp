#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/search/lines_internal.h"

namespace larkspool {

namespace {
// Whether the table's tokenizer makes any word of the text: for ASCII, whether it has a
// letter or a digit.
bool has_index_words(const db::FtsTokenizer& tok, std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  }
  return !ascii && !tok.tokens(text).empty();
}
}  // namespace

std::vector<int64_t> two_word_phrase_rows(const Library& lib, VodRanges& ranges, const std::vector<int64_t>& first_ids,
                                          const std::vector<int64_t>& second_ids, const std::string& second,
                                          std::pair<int64_t, int64_t> range) {
  std::vector<int64_t> out;
  std::set_intersection(first_ids.begin(), first_ids.end(), second_ids.begin(), second_ids.end(),
                        std::back_inserter(out));
  const db::FtsTokenizer& tok = ranges.tokenizer(lib);
  // The lines before a line, nearest first, in the order the line window holds them.
  db::Statement before = lib.prepare_kept(
      "SELECT p.id, p.text FROM segments q JOIN segments p ON p.vod_id = q.vod_id "
      "AND (p.start, p.id) < (q.start, q.id)\n"
      "WHERE q.id = ?1 ORDER BY p.start DESC, p.id DESC");
  db::Row r(before);
  db::Statement text_of = lib.prepare_kept("SELECT text FROM segments WHERE id = ?1");
  db::Row t(text_of);
  // Whether `p`, a line before `q`, ends the look back from it: it has the first word (the
  // pair is kept), or words of the index. Lines without any are passed over, as the phrase
  // passes over them.
  auto ends_look = [&](int64_t p, int64_t q, auto&& text) {
    if (std::binary_search(first_ids.begin(), first_ids.end(), p)) {
      out.push_back(p);
      out.push_back(q);
      return true;
    }
    std::optional<std::string_view> line_text = text();
    return !line_text || has_index_words(tok, *line_text);
  };
  for (int64_t q : match_rowids(lib, ranges, VodTable::Segments, "^\"" + second + "\"", range)) {
    // In a VOD whose lines are in the order of their ids, the line before is the id below:
    // neither the line nor the index need be read to find it.
    if (auto lined = ranges.lined_window_holding(q)) {
      for (int64_t p = q - 1; p >= lined->first; --p) {
        auto read = [&]() -> std::optional<std::string_view> {
          text_of.reset();
          text_of.bind(1, p);
          if (!text_of.step()) return std::nullopt;
          return t.view(0);
        };
        if (ends_look(p, q, read)) break;
      }
      continue;
    }
    before.reset();
    before.bind(1, q);
    while (before.step())
      if (ends_look(r.i64(0), q, [&] { return std::optional(r.view(1)); })) break;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace larkspool
