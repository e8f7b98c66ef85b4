/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call for bytes in memory or piece by
 * piece through Sha256Stream, and writes digests as hexadecimal text. A failure inside OpenSSL is
 * thrown, while sha256_file turns every standard exception into an empty result.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "core/files.h"

namespace larkspool {

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest out;
  unsigned int len = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) || len != out.size())
    throw std::runtime_error("SHA-256 failed");
  return out;
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || !EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
}
Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256Stream::add(std::string_view bytes) {
  if (!EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()))
    throw std::runtime_error("SHA-256 failed");
}
// Call it once, after the last add: finalizing ends the context, and nothing here starts it again.
Sha256Digest Sha256Stream::finish() {
  Sha256Digest out;
  unsigned int len = 0;
  if (!EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &len) || len != out.size())
    throw std::runtime_error("SHA-256 failed");
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The byte must be unsigned: a negative char would index before the table. 0xAF gives 10 and 15,
  // so "af".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string to_hex(const Sha256Digest& digest) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> sha256_file(const std::filesystem::path& path) {
  try {
    // The whole file is held in memory while it is hashed.
    std::optional<std::string> bytes = read_file_if_exists(path);
    if (!bytes) return std::nullopt;
    return to_hex(sha256(*bytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace larkspool
