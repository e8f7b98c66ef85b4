/*
 * Signs checksum lists with keys made on the spot and checks what install_ytdlp_verified returns
 * or throws for them. The refusals look at the front of the error chain, the outermost message, so
 * they tell an unreadable signature from one that doesn't verify.
 */
#include <gtest/gtest.h>

#include "core/install/messages.h"
#include "core/install/ytdlp_verify.h"
#include "tests/support/errors.h"
#include "tests/support/throwaway_key.h"

namespace larkspool {
namespace {

using testing::ThrowawayKey;
using testing::thrown_by;

const std::string kDigest(64, 'a');
// The name yt-dlp_linux stands on the third and fourth lines, so a lookup that took the last match
// would give kDigest. The third line also has upper-case digits, an asterisk before the name and a
// CRLF ending, and the two lines above it have names that merely start the same way.
const std::string kList = std::string(64, '1') + "  yt-dlp_linux.zip\n" + std::string(64, '2') +
                          "  yt-dlp_linux_aarch64\n" + "ABCDEF" + std::string(58, '0') + " *yt-dlp_linux\r\n" +
                          kDigest + "  yt-dlp_linux\n";

TEST(YtDlpVerify, ASignedListGivesTheDigestOfItsFirstLineForTheFile) {
  ThrowawayKey key;
  const std::string pub = key.armoured_public_key();
  EXPECT_EQ(install_ytdlp_verified(kList, key.sign(kList), "yt-dlp_linux", pub), "abcdef" + std::string(58, '0'));
  EXPECT_EQ(install_ytdlp_verified(kList, key.sign(kList), "yt-dlp_linux_aarch64", pub), std::string(64, '2'));
  EXPECT_EQ(thrown_by([&] { install_ytdlp_verified(kList, key.sign(kList), "yt-dlp", pub); }).message(),
            "yt-dlp's checksum list has no entry for yt-dlp");
}

TEST(YtDlpVerify, AOneByteChangeOrAnotherKeyIsRefused) {
  ThrowawayKey key, other;
  const std::string pub = key.armoured_public_key();
  const std::string sig = key.sign(kList);
  std::string changed = kList;
  // Index 10 lies in the first line's digest, so even a change to another file's entry must spoil
  // the signature over the whole list.
  changed[10] = '9';
  for (const auto& [list, signature] : {std::pair{changed, sig}, std::pair{kList, other.sign(kList)}}) {
    Error e = thrown_by([&] { install_ytdlp_verified(list, signature, "yt-dlp_linux", pub); });
    EXPECT_EQ(e.chain().front(), install_texts::ytdlp_unchecked);
    EXPECT_GE(e.chain().size(), 2u);  // over the verifier's own error
  }
}

TEST(YtDlpVerify, AnUnreadableSignatureIsSaidSo) {
  ThrowawayKey key;
  Error e =
      thrown_by([&] { install_ytdlp_verified(kList, "not a signature", "yt-dlp_linux", key.armoured_public_key()); });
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
