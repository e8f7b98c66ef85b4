#include "core/search/index_tokens.h"

#include "core/search/lines_internal.h"

namespace larkspool {

std::vector<std::vector<std::string>> term_index_words(const db::FtsTokenizer& tok, const SearchTerm& term) {
  std::vector<std::vector<std::string>> out;
  out.reserve(term.words.size());
  for (size_t k = 0; k < term.words.size(); ++k) {
    bool ascii = true;
    if (k < term.pieces.size())
      for (char c : term.pieces[k])
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Folding typed ASCII gives what the index holds.
    if (ascii || k >= term.pieces.size()) out.push_back({term.words[k]});
    else out.push_back(tok.tokens(term.pieces[k]));
  }
  return out;
}

TermsMatch terms_match(const db::FtsTokenizer& tok, const std::vector<SearchTerm>& terms) {
  TermsMatch out;
  std::vector<bool> prefixes;
  for (const auto& t : terms) {
    std::vector<std::string> flat;
    for (auto& list : term_index_words(tok, t))
      for (auto& w : list) flat.push_back(std::move(w));
    out.words.push_back(std::move(flat));
    prefixes.push_back(t.prefix);
  }
  out.match = fts_phrases(out.words, " AND ", prefixes);
  return out;
}

}  // namespace larkspool
