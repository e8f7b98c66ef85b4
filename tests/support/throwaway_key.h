/*
 * Generates an EdDSA key through RNP on construction, then exports its public half or signs data
 * with it. Both results pass through one helper that lends a memory output to a callback and
 * copies the bytes out. Failures in key creation and writing are non-fatal gtest expectations, so
 * the test runs on after one.
 */
#pragma once
// A throwaway OpenPGP signing key made for a test, and detached binary signatures by it.
#include <gtest/gtest.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <string>
#include <string_view>

namespace larkspool::testing {

class ThrowawayKey {
public:
  ThrowawayKey() {
    EXPECT_EQ(rnp_ffi_create(&ffi_, "GPG", "GPG"), RNP_SUCCESS);
    EXPECT_EQ(rnp_generate_key_ex(ffi_, "EDDSA", nullptr, 0, 0, nullptr, nullptr, "test signer", nullptr, &key_),
              RNP_SUCCESS);
  }
  ~ThrowawayKey() {
    rnp_key_handle_destroy(key_);
    rnp_ffi_destroy(ffi_);
  }

  std::string armoured_public_key() const {
    return through_memory(
        [&](rnp_output_t out) { return rnp_key_export(key_, out, RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_ARMORED); });
  }

  std::string sign(std::string_view data) const {
    rnp_input_t in = nullptr;
    // The last argument, false, makes RNP read the caller's bytes in place, so `data` must outlive
    // the signing.
    rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size(), false);
    std::string sig = through_memory([&](rnp_output_t out) {
      rnp_op_sign_t op = nullptr;
      rnp_result_t rc = rnp_op_sign_detached_create(&op, ffi_, in, out);
      // The first failing code skips the later steps and reaches the expectation in
      // through_memory.
      if (rc == RNP_SUCCESS) rc = rnp_op_sign_add_signature(op, key_, nullptr);
      if (rc == RNP_SUCCESS) rc = rnp_op_sign_set_armor(op, false);
      if (rc == RNP_SUCCESS) rc = rnp_op_sign_execute(op);
      rnp_op_sign_destroy(op);
      return rc;
    });
    rnp_input_destroy(in);
    return sig;
  }

private:
  template <class F>
  static std::string through_memory(F&& write) {
    rnp_output_t out = nullptr;
    EXPECT_EQ(rnp_output_to_memory(&out, 0), RNP_SUCCESS);
    EXPECT_EQ(write(out), RNP_SUCCESS);
    uint8_t* buf = nullptr;
    size_t len = 0;
    // With false the buffer still belongs to `out`, so the bytes are copied before `out` is
    // destroyed.
    rnp_output_memory_get_buf(out, &buf, &len, false);
    std::string bytes(reinterpret_cast<char*>(buf), len);
    rnp_output_destroy(out);
    return bytes;
  }

  rnp_ffi_t ffi_ = nullptr;
  rnp_key_handle_t key_ = nullptr;
};

}  // namespace larkspool::testing
