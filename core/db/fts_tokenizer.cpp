/*
 * Finds SQLite's unicode61 tokenizer through the connection's FTS5 interface, creates one
 * instance, and runs text through it, collecting each token in order.
 */
#include "core/db/fts_tokenizer.h"

#include <sqlite3.h>

#include "core/db/sqlite.h"
#include "core/error.h"

namespace larkspool::db {

struct FtsTokenizer::Impl {
  fts5_tokenizer api{};
  Fts5Tokenizer* tok = nullptr;
};

FtsTokenizer::FtsTokenizer(const Library& lib) : impl_(new Impl) {
  try {
    fts5_api* api = full_text_api(lib.handle());
    void* user = nullptr;
    int rc = api->xFindTokenizer(api, "unicode61", &user, &impl_->api);
    if (rc != SQLITE_OK) throw Error("the full-text tokenizer is missing");
    // The arguments the library's full-text tables are made with.
    const char* args[] = {"remove_diacritics", "2"};
    rc = impl_->api.xCreate(user, args, 2, &impl_->tok);
    if (rc != SQLITE_OK) throw sqlite_error(rc);
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so impl_ is freed here.
    delete impl_;
    throw;
  }
}

FtsTokenizer::~FtsTokenizer() {
  if (impl_->tok) impl_->api.xDelete(impl_->tok);
  delete impl_;
}

std::vector<std::string> FtsTokenizer::tokens(std::string_view text) const {
  std::vector<std::string> out;
  if (text.empty()) return out;
  // It captures nothing, so it converts to the plain function pointer SQLite takes; the output
  // vector comes in through ctx. Each token is copied as n bytes, not as a terminated string.
  auto cb = [](void* ctx, int, const char* p, int n, int, int) -> int {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(p, static_cast<size_t>(n));
    return SQLITE_OK;
  };
  impl_->api.xTokenize(impl_->tok, &out, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()), cb);
  return out;
}

}  // namespace larkspool::db
