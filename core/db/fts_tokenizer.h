#pragma once
// The tokenizer the library's full-text tables are made with ("unicode61 remove_diacritics
// 2"), reached through the connection, so that words written into MATCH or looked up in the
// vocabulary tables are exactly the indexed ones.
#include <string>
#include <string_view>
#include <vector>

#include "core/db/library.h"

namespace larkspool::db {

class FtsTokenizer {
public:
  // Errors: the database's, "the full-text search is missing" or "the full-text tokenizer
  // is missing".
  explicit FtsTokenizer(const Library& lib);
  FtsTokenizer(const FtsTokenizer&) = delete;
  FtsTokenizer& operator=(const FtsTokenizer&) = delete;
  ~FtsTokenizer();

  std::vector<std::string> tokens(std::string_view text) const;

private:
  struct Impl;
  Impl* impl_;
};

}  // namespace larkspool::db
