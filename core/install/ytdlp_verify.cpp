/*
 * Checks a detached OpenPGP signature over a checksum list with librnp, then looks up one file's
 * digest in it. Small owner structs release the librnp handles on every way out, exceptions
 * included. verify_signature either returns or throws, so the parsing that follows in
 * install_ytdlp_verified sees no list that failed the check.
 */
#include "core/install/ytdlp_verify.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

#include "core/error.h"
#include "core/install/messages.h"
#include "core/text.h"

namespace larkspool {
namespace {

Error rnp_error(rnp_result_t rc) { return Error(rnp_result_to_string(rc)); }

void check(rnp_result_t rc) {
  if (rc != RNP_SUCCESS) throw rnp_error(rc);
}

struct Ffi {
  rnp_ffi_t p = nullptr;
  Ffi() { check(rnp_ffi_create(&p, "GPG", "GPG")); }
  ~Ffi() { rnp_ffi_destroy(p); }
};

// The last argument tells librnp not to copy, so the viewed bytes must stay alive and unchanged as
// long as the Input does.
struct Input {
  rnp_input_t p = nullptr;
  explicit Input(std::string_view bytes) {
    check(rnp_input_from_memory(&p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false));
  }
  ~Input() { rnp_input_destroy(p); }
};

struct Verify {
  rnp_op_verify_t p = nullptr;
  ~Verify() { rnp_op_verify_destroy(p); }
};

// Only the one key is in the key ring, so a good signature is that key's.
void verify_signature(std::string_view list, std::string_view signature, std::string_view public_key) {
  // The order of declarations matters: destruction runs backwards, so the operation goes before
  // the inputs and the key ring it uses.
  Ffi ffi;
  {
    Input key(public_key);
    check(rnp_import_keys(ffi.p, key.p, RNP_LOAD_SAVE_PUBLIC_KEYS, nullptr));
  }
  Input data(list), sig(signature);
  Verify op;
  check(rnp_op_verify_detached_create(&op.p, ffi.p, data.p, sig.p));
  // The result isn't thrown at once. The signature count first tells whether a signature could be
  // read at all, which decides the message.
  const rnp_result_t rc = rnp_op_verify_execute(op.p);
  size_t count = 0;
  rnp_op_verify_get_signature_count(op.p, &count);
  if (count == 0) {
    throw rnp_error(rc == RNP_SUCCESS ? rnp_result_t(RNP_ERROR_BAD_FORMAT) : rc)
        .context("read yt-dlp's checksum signature");
  }
  rnp_result_t status = rc;
  if (rc == RNP_SUCCESS) {
    rnp_op_verify_signature_t s = nullptr;
    // Exactly one signature is accepted; with two, even valid ones, the status becomes a format
    // error.
    status = count != 1 ? rnp_result_t(RNP_ERROR_BAD_FORMAT) : rnp_op_verify_get_signature_at(op.p, 0, &s);
    if (status == RNP_SUCCESS) status = rnp_op_verify_signature_get_status(s);
  }
  if (status != RNP_SUCCESS) throw rnp_error(status).context(std::string(install_texts::ytdlp_unchecked));
}

// Where the first Unicode white space of the line starts, and how long it is.
std::optional<std::pair<size_t, size_t>> first_space(std::string_view line) {
  const auto* p = reinterpret_cast<const uint8_t*>(line.data());
  int32_t i = 0, n = int32_t(line.size());
  while (i < n) {
    const int32_t at = i;
    UChar32 c;
    // Moves i past one whole character and gives a negative c for malformed bytes, which are
    // skipped. For 64 digits followed by two spaces the result is (64, 1).
    U8_NEXT(p, i, n, c);
    if (c >= 0 && u_isUWhiteSpace(c)) return std::pair(size_t(at), size_t(i - at));
  }
  return std::nullopt;
}

}  // namespace

std::string install_ytdlp_verified(std::string_view checksum_list, std::string_view signature,
                                   std::string_view file_name, std::string_view public_key) {
  verify_signature(checksum_list, signature, public_key);
  if (!is_valid_utf8(checksum_list)) throw Error("yt-dlp's checksum list is not UTF-8");
  for (std::string_view line : split_lines(checksum_list)) {
    auto space = first_space(line);
    if (!space) continue;
    // Just the first space is cut off here. The loop below drops a second space or the asterisk,
    // the two markers checksum lists put before a name.
    std::string_view name = line.substr(space->first + space->second);
    while (!name.empty() && (name.front() == '*' || name.front() == ' ')) name.remove_prefix(1);
    // The whole name must match, so "yt-dlp" doesn't find "yt-dlp_linux". The first match wins.
    if (name != file_name) continue;
    std::string digest(line.substr(0, space->first));
    for (char& c : digest)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return digest;
  }
  throw Error("yt-dlp's checksum list has no entry for " + std::string(file_name));
}

}  // namespace larkspool
