#include "core/search/index_tokens.h"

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

}  // namespace larkspool
