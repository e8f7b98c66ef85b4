#pragma once
// Updates are installed only when their minisign signature verifies with the public key built
// into the program. The checks run in a fixed order, and each refusal says which one failed:
// a malformed key or signature, a signature by another key (key id), a file that does not
// match the signature, a trusted comment that does not match its global signature. Only then
// is the trusted comment handed back. "ED" signatures cover the file's BLAKE2b-512 hash, so a
// large package is hashed in pieces; legacy "Ed" ones cover the whole file, which must then
// be in memory, so a path-based check refuses them above kMinisignLegacyCap.
// Ed25519 and BLAKE2b come from OpenSSL: already a dependency, so no new library.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace larkspool {

inline constexpr uint64_t kMinisignLegacyCap = uint64_t(64) << 20;

using MinisignKeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId id{};
  std::array<uint8_t, 32> key{};  // raw Ed25519 public key
};

// A public key as minisign writes it (an "untrusted comment:" line, then the base64 line), the
// bare base64 line, or the key file's text in base64, as the updater configuration has it.
MinisignPublicKey read_minisign_public_key(std::string_view text);

// The trusted comment of `signature` (a .minisig file's text), once it verifies over `bytes`.
std::string verify_minisign(std::string_view bytes, std::string_view signature, const MinisignPublicKey& key);

// The same over the file at `file`, read in pieces for "ED" signatures.
std::string verify_minisign_file(const std::filesystem::path& file, std::string_view signature,
                                 const MinisignPublicKey& key);

}  // namespace larkspool
