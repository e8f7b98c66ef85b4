/*
 * Finds one VOD's chat lines with a single MATCH query. Raw terms are split by the index's
 * tokenizer and then take the same path as terms already split, so both entry points share one
 * query and one order.
 */
#include "core/search/chat_span.h"

#include "core/db/fts_tokenizer.h"
#include "core/db/row.h"
#include "core/rows/vod_tables.h"
#include "core/search/fold.h"
#include "core/search/lines_internal.h"

namespace larkspool {

std::vector<std::pair<int64_t, double>> search_chat_span_folded(
    const Library& lib, int64_t vod_id, const std::vector<std::vector<std::string>>& folded_terms) {
  std::vector<std::pair<int64_t, double>> out;
  // Terms {good, game}, {} and {gg} give "good game" OR "gg"; a line holding several of them still
  // comes back once.
  std::string match = fts_phrases(folded_terms, " OR ");
  if (match.empty()) return out;
  auto [first, last] = vod_row_id_range(lib, VodTable::Chat, vod_id);
  // The id range narrows the index rows, while vod_id is still tested on the chat row itself.
  return db::all_rows(
      lib,
      "SELECT c.id, c.time FROM chat_fts f JOIN chat c ON c.id = f.rowid\n"
      "             WHERE chat_fts MATCH ?1 AND f.rowid BETWEEN ?3 AND ?4 AND c.vod_id = ?2 ORDER BY c.time, c.id",
      [](const db::Row& r) { return std::pair(r.i64(0), r.f64(1)); }, match, vod_id, first, last);
}

std::vector<std::pair<int64_t, double>> search_chat_span(const Library& lib, int64_t vod_id,
                                                         const std::vector<std::string>& terms) {
  // The chat index's own tokenizer, so a term is looked up in the words the index holds.
  db::FtsTokenizer tok(lib);
  std::vector<std::vector<std::string>> words;
  words.reserve(terms.size());
  for (const auto& t : terms) words.push_back(tok.tokens(t));
  return search_chat_span_folded(lib, vod_id, words);
}

}  // namespace larkspool
