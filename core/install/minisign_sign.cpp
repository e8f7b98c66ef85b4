/*
 * Writes minisign key files and signatures, and reads secret key files back. Everything starts
 * from the 32-byte seed and the key id in MinisignSecretKey: the OpenSSL key and the public half
 * are derived from the seed anew on each use. Both signing functions end in signature_text, which
 * signs twice, first the file's bytes or hash and then that signature together with the trusted
 * comment. The layouts here have to agree with the parser in minisign_verify.cpp, which insists on
 * exact sizes.
 */
#include "core/install/minisign_sign.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "core/error.h"
#include "core/install/base64.h"
#include "core/install/minisign_format.h"
#include "core/sha256.h"

namespace larkspool {
namespace {

Pkey private_key(const MinisignSecretKey& secret) {
  Pkey p(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret.seed.data(), secret.seed.size()));
  if (!p) throw Error("Ed25519 is not available");
  return p;
}

// Ed25519 does its own hashing, so no digest is named, and the whole message must be in memory for
// the single signing call.
std::string ed25519_sign(const MinisignSecretKey& secret, std::string_view message) {
  Pkey key = private_key(secret);
  MdCtx ctx(EVP_MD_CTX_new());
  std::string sig(64, '\0');
  size_t len = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      len != 64)
    throw Error("Ed25519 signing failed");
  return sig;
}

std::string signature_text(std::string_view algorithm, std::string_view message, std::string_view trusted_comment,
                           const MinisignSecretKey& secret) {
  // A line break would split the comment and add lines to a text that read_signature accepts only
  // with four.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) throw Error("a trusted comment is one line");
  std::string signature = ed25519_sign(secret, message);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make the 74 bytes the verifier expects.
  std::string packet(algorithm);
  packet += byte_view(secret.id);
  packet += signature;
  // The second signature covers the 64 raw signature bytes and then the comment without its prefix
  // or line ending; that ties the comment to this one file signature.
  return "untrusted comment: signature from minisign secret key\n" + encode_base64(packet) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         encode_base64(ed25519_sign(secret, signature + std::string(trusted_comment))) + "\n";
}

}  // namespace

MinisignSecretKey make_minisign_key() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
    throw Error("Ed25519 key generation failed");
  Pkey key(made);
  MinisignSecretKey secret;
  size_t len = secret.seed.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), secret.seed.data(), &len) != 1 || len != 32 ||
      RAND_bytes(secret.id.data(), int(secret.id.size())) != 1)
    throw Error("Ed25519 key generation failed");
  return secret;
}

MinisignPublicKey public_key_of(const MinisignSecretKey& secret) {
  Pkey key = private_key(secret);
  MinisignPublicKey pub;
  pub.id = secret.id;
  size_t len = pub.key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.key.data(), &len) != 1 || len != 32)
    throw Error("Ed25519 is not available");
  return pub;
}

std::string minisign_public_key_text(const MinisignPublicKey& key) {
  // minisign shows the id as a little-endian number in upper-case hex.
  std::string id(byte_view(key.id));
  // With id bytes 01 02 03 04 05 06 07 08 the comment shows 0807060504030201, while the packet
  // keeps the stored order.
  std::reverse(id.begin(), id.end());
  std::string hex = to_hex(id);
  for (char& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string packet(kMinisignLegacy);
  packet += byte_view(key.id);
  packet += byte_view(key.key);
  return "untrusted comment: minisign public key " + hex + "\n" + encode_base64(packet) + "\n";
}

namespace {
// The secret key packet: algorithm, key derivation ("\0\0": none), checksum kind, the
// derivation's salt and limits (unused, zero), key id, the 64-byte libsodium secret key (seed,
// then public key) and its checksum (checked by minisign only for protected keys, zero).
constexpr size_t kSecretPacket = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;
// 54 is 2 + 2 + 2 + 32 + 8 + 8, the fields before the id, and the key starts 8 bytes later; the
// whole packet is 158 bytes.
constexpr size_t kSecretIdAt = 54, kSecretKeyAt = 62;
}  // namespace

std::string minisign_secret_key_text(const MinisignSecretKey& secret) {
  // Each replace below puts in exactly as many bytes as it removes; a different length would shift
  // the later fields.
  std::string packet(kSecretPacket, '\0');
  packet.replace(0, 2, kMinisignLegacy);
  packet.replace(4, 2, "B2");
  packet.replace(kSecretIdAt, 8, byte_view(secret.id));
  packet.replace(kSecretKeyAt, 32, byte_view(secret.seed));
  packet.replace(kSecretKeyAt + 32, 32, byte_view(public_key_of(secret).key));
  // minisign names every secret key file so, protected or not.
  return "untrusted comment: minisign encrypted secret key\n" + encode_base64(packet) + "\n";
}

MinisignSecretKey read_minisign_secret_key(std::string_view text) {
  const size_t nl = text.find('\n');
  if (!text.starts_with("untrusted comment:") || nl == std::string_view::npos)
    throw Error("the secret key is not an untrusted comment and one line");
  std::string_view line = text.substr(nl + 1);
  // Text after the second line is ignored, and a "\r" is cut because decode_base64 would refuse
  // it.
  line = line.substr(0, line.find_first_of("\r\n"));
  std::optional<std::string> packet = decode_base64(line);
  // The size is tested first, since substr throws std::out_of_range when its start lies past the
  // end of a short packet.
  if (!packet || packet->size() != kSecretPacket || packet->substr(0, 2) != kMinisignLegacy ||
      packet->substr(4, 2) != "B2")
    throw Error("the secret key is not a minisign secret key");
  if (packet->substr(2, 2) != std::string(2, '\0'))
    throw Error("the secret key is protected by a password; make one without (minisign -G -W)");
  MinisignSecretKey secret;
  std::copy_n(packet->data() + kSecretIdAt, 8, reinterpret_cast<char*>(secret.id.data()));
  std::copy_n(packet->data() + kSecretKeyAt, 32, reinterpret_cast<char*>(secret.seed.data()));
  // Deriving the public half from the seed again shows up a change in either half.
  if (byte_view(public_key_of(secret).key) != std::string_view(*packet).substr(kSecretKeyAt + 32, 32))
    throw Error("the secret key is damaged: its halves do not belong together");
  return secret;
}

std::string minisign_sign(std::string_view bytes, std::string_view trusted_comment, const MinisignSecretKey& secret,
                          MinisignAlgorithm algorithm) {
  if (algorithm == MinisignAlgorithm::legacy) return signature_text(kMinisignLegacy, bytes, trusted_comment, secret);
  return signature_text(kMinisignPrehashed, byte_view(minisign_prehash(bytes)), trusted_comment, secret);
}

std::string minisign_sign_file(const std::filesystem::path& file, std::string_view trusted_comment,
                               const MinisignSecretKey& secret) {
  return signature_text(kMinisignPrehashed, byte_view(minisign_prehash_file(file)), trusted_comment, secret);
}

}  // namespace larkspool
