/*
 * Parses minisign keys and signatures and verifies them with OpenSSL. A check runs from
 * checked_signature, which parses the text and compares key ids, to finish, which verifies the
 * file's bytes or hash and then calls trusted_comment for the second signature. Each step throws
 * on failure, so a caller that gets a string back has passed all of them. The prehash functions
 * also serve the signer, which keeps both sides on the same hash.
 */
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/install/base64.h"
#include "core/install/messages.h"
#include "core/install/minisign.h"
#include "core/install/minisign_format.h"

namespace larkspool {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The space belongs to the prefix: what follows it is the exact text the global signature covers,
// so one character more or fewer fails the check.
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their ending ("\n" or "\r\n"); a final ending adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // "a\r\nb\n" gives "a" and "b"; an empty line in the middle is kept and counts towards the
    // number of lines the callers insist on.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
  }
  return lines;
}

// Cuts N bytes off the front and moves the view on, so fields must be taken in packet order.
// `bytes` must hold at least N; callers match the exact total size beforehand.
template <size_t N>
std::array<uint8_t, N> take(std::string_view& bytes) {
  std::array<uint8_t, N> out;
  std::memcpy(out.data(), bytes.data(), N);
  bytes.remove_prefix(N);
  return out;
}

MinisignPublicKey key_from_line(std::string_view line) {
  std::optional<std::string> raw = decode_base64(line);
  // 42 is 2 bytes of algorithm, 8 of key id and 32 of key.
  if (!raw || raw->size() != 42) throw Error("the key is not base64 of 42 bytes");
  std::string_view rest = *raw;
  if (rest.substr(0, 2) != kMinisignLegacy) throw Error("the key is not an Ed25519 key");
  rest.remove_prefix(2);
  MinisignPublicKey key;
  key.id = take<8>(rest);
  key.key = take<32>(rest);
  return key;
}

struct Signature {
  bool prehashed = false;
  MinisignKeyId id{};
  std::array<uint8_t, 64> file_signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

Signature read_signature(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  // One trailing line ending is fine, but a blank line after it makes a fifth line and is refused.
  if (lines.size() != 4) throw Error("the signature is not four lines");
  if (!lines[0].starts_with(kUntrusted)) throw Error("the signature's first line is not an untrusted comment");
  std::optional<std::string> raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 74) throw Error("the signature's second line is not base64 of 74 bytes");
  if (!lines[2].starts_with(kTrusted)) throw Error("the signature's third line is not a trusted comment");
  std::optional<std::string> global = decode_base64(lines[3]);
  if (!global || global->size() != 64) throw Error("the signature's fourth line is not base64 of 64 bytes");
  Signature s;
  std::string_view rest = *raw;
  const std::string_view algorithm = rest.substr(0, 2);
  if (algorithm != kMinisignPrehashed && algorithm != kMinisignLegacy)
    throw Error("the signature's algorithm is neither ED nor Ed");
  s.prehashed = algorithm == kMinisignPrehashed;
  rest.remove_prefix(2);
  s.id = take<8>(rest);
  s.file_signature = take<64>(rest);
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::string_view g = *global;
  s.global_signature = take<64>(g);
  return s;
}

struct MdFree {
  void operator()(EVP_MD* p) const { EVP_MD_free(p); }
};

bool ed25519_verifies(const MinisignPublicKey& key, std::string_view message,
                      const std::array<uint8_t, 64>& signature) {
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    throw Error("Ed25519 is not available");
  // Only 1 means verified; 0 for a mismatch and negative values for errors all come back as false.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// BLAKE2b-512 fed piece by piece, so a large package never has to be in memory.
class Blake2b512 {
public:
  Blake2b512() : md_(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr)), ctx_(EVP_MD_CTX_new()) {
    if (!md_ || !ctx_ || EVP_DigestInit_ex(ctx_.get(), md_.get(), nullptr) != 1)
      throw Error("BLAKE2b-512 is not available");
  }
  void add(std::string_view bytes) {
    if (EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) throw Error("BLAKE2b-512 failed");
  }
  std::array<uint8_t, 64> finish() {
    std::array<uint8_t, 64> out;
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &len) != 1 || len != out.size()) throw Error("BLAKE2b-512 failed");
    return out;
  }

private:
  std::unique_ptr<EVP_MD, MdFree> md_;
  MdCtx ctx_;
};

Signature checked_signature(std::string_view signature, const MinisignPublicKey& key) {
  Signature s = with_context("read the minisign signature", [&] { return read_signature(signature); });
  // The id isn't covered by either signature; it only tells a different key apart from a changed
  // file. The proof is in the signature checks that follow.
  if (s.id != key.id) throw Error(std::string(install_texts::signed_by_other_key));
  return s;
}

// The file's part is checked (by the caller); now the trusted comment's.
std::string trusted_comment(const Signature& s, const MinisignPublicKey& key) {
  // The same bytes the signer joins: the 64 raw signature bytes, then the comment without its
  // prefix.
  std::string covered(byte_view(s.file_signature));
  covered += s.trusted_comment;
  if (!ed25519_verifies(key, covered, s.global_signature))
    throw Error(std::string(install_texts::trusted_comment_mismatch));
  return s.trusted_comment;
}

std::string finish(const Signature& s, std::string_view message, const MinisignPublicKey& key) {
  if (!ed25519_verifies(key, message, s.file_signature)) throw Error(std::string(install_texts::signature_mismatch));
  return trusted_comment(s, key);
}

}  // namespace

std::array<uint8_t, 64> minisign_prehash(std::string_view bytes) {
  Blake2b512 h;
  h.add(bytes);
  return h.finish();
}

std::array<uint8_t, 64> minisign_prehash_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw os_error(errno).context("open " + display_path(file));
  Blake2b512 h;
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    // A last read that comes up short sets the stream's fail bit, but gcount still tells how many
    // bytes arrived; an empty read adds nothing.
    h.add(std::string_view(buf.data(), size_t(in.gcount())));
  }
  // Reaching the end also stops the loop, so bad() is what marks a read error; without this test
  // the hash of a partial file would be returned.
  if (in.bad()) throw Error("read " + display_path(file) + " failed");
  return h.finish();
}

MinisignPublicKey read_minisign_public_key(std::string_view text) {
  return with_context("read the minisign public key", [&] {
    std::vector<std::string_view> lines = lines_of(text);
    // Declared outside the branch because `lines` may end up pointing into it.
    std::optional<std::string> file;
    if (lines.size() == 1) {
      // The configuration's form wraps the whole key file in base64.
      file = decode_base64(lines[0]);
      // A bare key is 56 characters that decode to bytes starting with "Ed", so it fails the
      // prefix test and is read as a key; text that isn't base64 goes the same way and gets that
      // error.
      if (!file || !file->starts_with(kUntrusted)) return key_from_line(lines[0]);
      lines = lines_of(*file);
    }
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
      throw Error("the key is neither one base64 line nor an untrusted comment and one");
    return key_from_line(lines[1]);
  });
}

std::string verify_minisign(std::string_view bytes, std::string_view signature, const MinisignPublicKey& key) {
  Signature s = checked_signature(signature, key);
  if (!s.prehashed) return finish(s, bytes, key);
  // The view points into a temporary array that lives until finish returns; a view kept in a
  // variable would dangle.
  return finish(s, byte_view(minisign_prehash(bytes)), key);
}

std::string verify_minisign_file(const std::filesystem::path& file, std::string_view signature,
                                 const MinisignPublicKey& key) {
  Signature s = checked_signature(signature, key);
  if (s.prehashed) return finish(s, byte_view(minisign_prehash_file(file)), key);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw os_error(ec.value()).context("open " + display_path(file));
  // Tested before read_file brings the whole file into memory.
  if (size > kMinisignLegacyCap) throw Error(std::string(install_texts::legacy_signature_too_large));
  return finish(s, read_file(file), key);
}

}  // namespace larkspool
