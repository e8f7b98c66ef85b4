#pragma once
// The words the full-text tables hold for a typed term: the tables' own tokenizer run over
// the typed text, so the words looked up in the vocabulary and written into MATCH are
// exactly the indexed ones.
#include <string>
#include <string_view>
#include <vector>

#include "core/db/fts_tokenizer.h"
#include "core/search/query.h"

namespace larkspool {

// Index words of a term, for each folded word the tokens of the text it came from; a word
// with none leaves an empty list.
std::vector<std::vector<std::string>> term_index_words(const db::FtsTokenizer& tok, const SearchTerm& term);

// Each term's index words in one list, and the MATCH text asking for all the terms; the
// text is empty when no term has a word the index could hold.
struct TermsMatch {
  std::vector<std::vector<std::string>> words;
  std::string match;
};
TermsMatch terms_match(const db::FtsTokenizer& tok, const std::vector<SearchTerm>& terms);

// Whether the tokenizer makes any word of the text.
bool has_index_words(const db::FtsTokenizer& tok, std::string_view text);

}  // namespace larkspool
