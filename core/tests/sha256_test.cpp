/*
 * Checks digests against two known values, then compares the file and stream entry points with the
 * in-memory one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/sha256.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The explicit length keeps the leading zero byte, which would otherwise end the literal at
  // once.
  EXPECT_EQ(to_hex(std::string_view("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

TEST(Sha256, FilesAndMissingFiles) {
  testing::TempDir dir;
  std::ofstream(dir / "f", std::ios::binary) << "abc";
  EXPECT_EQ(sha256_file(dir / "f"), to_hex(sha256("abc")));
  EXPECT_EQ(sha256_file(dir / "missing"), std::nullopt);
  EXPECT_EQ(sha256_file(dir.path()), std::nullopt);  // a folder cannot be read
}

}  // namespace
}  // namespace larkspool

TEST(Sha256, AStreamFedInPiecesGivesTheWholeDigest) {
  std::string text(200000, 'x');
  // The bytes repeat after 256, and 200000 of them go in as three pieces of 65536 and a last one
  // of 3392.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  larkspool::Sha256Stream s;
  for (size_t at = 0; at < text.size(); at += 65536) s.add(std::string_view(text).substr(at, 65536));
  EXPECT_EQ(larkspool::to_hex(s.finish()), larkspool::to_hex(larkspool::sha256(text)));
}
