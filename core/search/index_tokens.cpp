/*
 * Turns typed terms into index words and a MATCH text, running the tokenizer only on text with a
 * non-ASCII byte. The lists term_index_words makes for a term are flattened by terms_match into
 * one phrase, so its words must stand side by side in order.
 */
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
    // Pushed even when empty, so that words and prefixes stay paired by index. Terms foo and ba,
    // the second a prefix, give "foo" AND "ba"*.
    out.words.push_back(std::move(flat));
    prefixes.push_back(t.prefix);
  }
  out.match = fts_phrases(out.words, " AND ", prefixes);
  return out;
}

bool has_index_words(const db::FtsTokenizer& tok, std::string_view text) {
  // ASCII text has words exactly where it has a letter or a digit.
  bool ascii = true;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  }
  // Pure ASCII that gets here had no letter or digit; otherwise only the tokenizer can tell.
  return !ascii && !tok.tokens(text).empty();
}

}  // namespace larkspool
