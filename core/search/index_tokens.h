#pragma once
// The words the full-text tables hold: the tables' own tokenizer run over typed text, so the
// words looked up in the vocabulary and written into MATCH are exactly the indexed ones.
#include <string>
#include <string_view>
#include <vector>

#include "core/search/query.h"

struct sqlite3;

namespace larkspool {

class IndexTokenizer {
public:
  // Errors: the database's, or "the full-text tokenizer is missing".
  explicit IndexTokenizer(sqlite3* db);
  IndexTokenizer(const IndexTokenizer&) = delete;
  IndexTokenizer& operator=(const IndexTokenizer&) = delete;
  ~IndexTokenizer();

  std::vector<std::string> tokens(std::string_view text) const;

private:
  struct Impl;
  Impl* impl_;
};

// Index words of a term, for each folded word the tokens of the text it came from; a word
// with none leaves an empty list.
std::vector<std::vector<std::string>> term_index_words(const IndexTokenizer& tok,
                                                       const SearchTerm& term);

}  // namespace larkspool
