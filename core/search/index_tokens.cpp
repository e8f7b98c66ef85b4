#include "core/search/index_tokens.h"

#include <sqlite3.h>

#include "core/db/sqlite.h"
#include "core/error.h"

namespace larkspool {

struct IndexTokenizer::Impl {
  fts5_tokenizer api{};
  Fts5Tokenizer* tok = nullptr;
};

IndexTokenizer::IndexTokenizer(sqlite3* db) : impl_(new Impl) {
  try {
    fts5_api* api = nullptr;
    db::Statement st(db, "SELECT fts5(?1)");
    int rc = sqlite3_bind_pointer(st.raw(), 1, &api, "fts5_api_ptr", nullptr);
    if (rc != SQLITE_OK) throw db::sqlite_error(db, rc);
    st.step();
    if (api == nullptr) throw Error("the full-text tokenizer is missing");
    void* user = nullptr;
    rc = api->xFindTokenizer(api, "unicode61", &user, &impl_->api);
    if (rc != SQLITE_OK) throw Error("the full-text tokenizer is missing");
    // The arguments the library's full-text tables are made with.
    const char* args[] = {"remove_diacritics", "2"};
    rc = impl_->api.xCreate(user, args, 2, &impl_->tok);
    if (rc != SQLITE_OK) throw db::sqlite_error(rc);
  } catch (...) {
    delete impl_;
    throw;
  }
}

IndexTokenizer::~IndexTokenizer() {
  if (impl_->tok) impl_->api.xDelete(impl_->tok);
  delete impl_;
}

std::vector<std::string> IndexTokenizer::tokens(std::string_view text) const {
  std::vector<std::string> out;
  if (text.empty()) return out;
  auto cb = [](void* ctx, int, const char* p, int n, int, int) -> int {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(p, static_cast<size_t>(n));
    return SQLITE_OK;
  };
  impl_->api.xTokenize(impl_->tok, &out, FTS5_TOKENIZE_DOCUMENT, text.data(),
                       static_cast<int>(text.size()), cb);
  return out;
}

std::vector<std::vector<std::string>> term_index_words(const IndexTokenizer& tok,
                                                       const SearchTerm& term) {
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
