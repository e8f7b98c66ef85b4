#include <gtest/gtest.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include "core/install/messages.h"
#include "core/install/ytdlp_verify.h"
#include "tests/support/errors.h"

namespace larkspool {
namespace {

using testing::thrown_by;

// A throwaway signing key made for the test, and detached binary signatures by it.
class ThrowawayKey {
public:
  ThrowawayKey() {
    EXPECT_EQ(rnp_ffi_create(&ffi_, "GPG", "GPG"), RNP_SUCCESS);
    EXPECT_EQ(rnp_generate_key_ex(ffi_, "EDDSA", nullptr, 0, 0, nullptr, nullptr, "test signer",
                                  nullptr, &key_),
              RNP_SUCCESS);
  }
  ~ThrowawayKey() {
    rnp_key_handle_destroy(key_);
    rnp_ffi_destroy(ffi_);
  }

  std::string armoured_public_key() const {
    return through_memory([&](rnp_output_t out) {
      return rnp_key_export(key_, out, RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_ARMORED);
    });
  }

  std::string sign(std::string_view data) const {
    rnp_input_t in = nullptr;
    rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(data.data()), data.size(), false);
    std::string sig = through_memory([&](rnp_output_t out) {
      rnp_op_sign_t op = nullptr;
      rnp_result_t rc = rnp_op_sign_detached_create(&op, ffi_, in, out);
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
    rnp_output_memory_get_buf(out, &buf, &len, false);
    std::string bytes(reinterpret_cast<char*>(buf), len);
    rnp_output_destroy(out);
    return bytes;
  }

  rnp_ffi_t ffi_ = nullptr;
  rnp_key_handle_t key_ = nullptr;
};

const std::string kDigest(64, 'a');
const std::string kList =
    std::string(64, '1') + "  yt-dlp_linux.zip\n" + std::string(64, '2') + "  yt-dlp_linux_aarch64\n" +
    "ABCDEF" + std::string(58, '0') + " *yt-dlp_linux\r\n" + kDigest + "  yt-dlp_linux\n";

TEST(YtDlpVerify, ASignedListGivesTheDigestOfItsFirstLineForTheFile) {
  ThrowawayKey key;
  const std::string pub = key.armoured_public_key();
  EXPECT_EQ(install_ytdlp_verified(kList, key.sign(kList), "yt-dlp_linux", pub),
            "abcdef" + std::string(58, '0'));
  EXPECT_EQ(install_ytdlp_verified(kList, key.sign(kList), "yt-dlp_linux_aarch64", pub),
            std::string(64, '2'));
  EXPECT_EQ(thrown_by([&] { install_ytdlp_verified(kList, key.sign(kList), "yt-dlp", pub); }).message(),
            "yt-dlp's checksum list has no entry for yt-dlp");
}

TEST(YtDlpVerify, AOneByteChangeOrAnotherKeyIsRefused) {
  ThrowawayKey key, other;
  const std::string pub = key.armoured_public_key();
  const std::string sig = key.sign(kList);
  std::string changed = kList;
  changed[10] = '9';
  for (const auto& [list, signature] :
       {std::pair{changed, sig}, std::pair{kList, other.sign(kList)}}) {
    Error e = thrown_by([&] { install_ytdlp_verified(list, signature, "yt-dlp_linux", pub); });
    EXPECT_EQ(e.chain().front(), install_texts::ytdlp_unchecked);
    EXPECT_GE(e.chain().size(), 2u);  // over the verifier's own error
  }
}

TEST(YtDlpVerify, AnUnreadableSignatureIsSaidSo) {
  ThrowawayKey key;
  Error e = thrown_by(
      [&] { install_ytdlp_verified(kList, "not a signature", "yt-dlp_linux", key.armoured_public_key()); });
  EXPECT_EQ(e.chain().front(), "read yt-dlp's checksum signature");
}

TEST(YtDlpVerify, TheBuiltInKeyReadsAndTrustsNoOtherSigner) {
  EXPECT_EQ(kYtDlpSigningKey.size(), 1676u);
  ThrowawayKey key;
  Error e = thrown_by([&] { install_ytdlp_verified(kList, key.sign(kList), "yt-dlp_linux"); });
  EXPECT_EQ(e.chain().front(), install_texts::ytdlp_unchecked);
}

}  // namespace
}  // namespace larkspool
