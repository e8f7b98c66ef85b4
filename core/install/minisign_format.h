#pragma once
// What minisign's verifier and its signer share: the algorithm names, the prehash and
// OpenSSL's owners.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace larkspool {

inline constexpr std::string_view kMinisignLegacy = "Ed";     // Ed25519 over the file
inline constexpr std::string_view kMinisignPrehashed = "ED";  // over its BLAKE2b-512 hash

// BLAKE2b-512 of the bytes, or of the file read in 1 MiB pieces.
std::array<uint8_t, 64> minisign_prehash(std::string_view bytes);
std::array<uint8_t, 64> minisign_prehash_file(const std::filesystem::path& file);

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A key's or a signature's bytes as text.
inline std::string_view byte_view(const auto& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace larkspool
