#pragma once
// Signing as minisign does, for the tests and the release script: what it writes verifies with
// `minisign -V` and with core/install/minisign.h. A secret key is made here at run time or
// handed in by the caller; the program keeps none.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/install/minisign.h"

namespace larkspool {

struct MinisignSecretKey {
  MinisignKeyId id{};
  std::array<uint8_t, 32> seed{};  // raw Ed25519 private key
};

enum class MinisignAlgorithm { prehashed, legacy };

// A fresh Ed25519 key pair with a random key id.
MinisignSecretKey make_minisign_key();
MinisignPublicKey public_key_of(const MinisignSecretKey& secret);

// The public key file: "untrusted comment: minisign public key {ID}", then the base64 line.
std::string minisign_public_key_text(const MinisignPublicKey& key);

// The secret key file as `minisign -G -W` writes it: not protected by a password, so it must
// be kept where only the maintainer reaches it.
std::string minisign_secret_key_text(const MinisignSecretKey& secret);
// Reads such a file. A password-protected one is refused, as is one whose public half does not
// belong to its private half.
MinisignSecretKey read_minisign_secret_key(std::string_view text);

// A .minisig file's text for `bytes`; the trusted comment is one line.
std::string minisign_sign(std::string_view bytes, std::string_view trusted_comment, const MinisignSecretKey& secret,
                          MinisignAlgorithm algorithm = MinisignAlgorithm::prehashed);
// An "ED" signature of the file, read in pieces.
std::string minisign_sign_file(const std::filesystem::path& file, std::string_view trusted_comment,
                               const MinisignSecretKey& secret);

}  // namespace larkspool
