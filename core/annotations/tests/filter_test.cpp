// The annotations filter file: its checks in order, and the membership test.
#include <gtest/gtest.h>

#include "core/annotations/filter.h"
#include "core/annotations/tests/filter_fixture.h"
#include "tests/support/errors.h"

namespace larkspool {
namespace {

using testing::filter_file;
using testing::thrown_by;

// Position p lands in byte p / 8 at bit p % 8, counted from the lowest bit. Each position must be
// below bytes * 8, since the write isn't range-checked.
std::string bits_at(std::initializer_list<uint64_t> positions, size_t bytes) {
  std::string bits(bytes, '\0');
  for (uint64_t p : positions) bits[p / 8] = char(bits[p / 8] | (1 << (p % 8)));
  return bits;
}

TEST(AnnotationsFilter, ProbesOfAbcInAThousandBits) {
  // abc probes 874 (byte 109 bit 2), 835 (byte 104 bit 3) and 412 (byte 51 bit 4).
  AnnotationsFilter f = read_annotations_filter(filter_file(bits_at({874, 835, 412}, 125), 1000, 3));
  EXPECT_EQ(f.bit_count, 1000u);
  EXPECT_EQ(f.hash_count, 3u);
  // No key is passed to filter_file here, so this is its default. Its eight bytes all differ, so
  // reading them in the wrong order would show.
  EXPECT_EQ(f.key, 0x0102030405060708u);
  EXPECT_EQ(static_cast<unsigned char>(f.bits[109]), 1u << 2);
  EXPECT_TRUE(filter_contains(f, "abc"));
  EXPECT_FALSE(filter_contains(f, "abd"));
  // One probe's bit is cleared at a time: a single clear bit among the three must be enough for a
  // no.
  for (uint64_t missing : {874, 835, 412}) {
    std::string bits = bits_at({874, 835, 412}, 125);
    bits[missing / 8] = char(bits[missing / 8] & ~(1 << (missing % 8)));
    EXPECT_FALSE(filter_contains(read_annotations_filter(filter_file(bits, 1000, 3)), "abc")) << missing;
  }
}

TEST(AnnotationsFilter, TheKeyChangesNothing) {
  const std::string bits = bits_at({874, 835, 412}, 125);
  // The last argument is the key, first 1 and then all ones. Everything else in the two files is
  // the same, so a different answer could come only from the key.
  AnnotationsFilter a = read_annotations_filter(filter_file(bits, 1000, 3, 1, "LKAF", 1));
  AnnotationsFilter b = read_annotations_filter(filter_file(bits, 1000, 3, 1, "LKAF", ~0ull));
  for (const char* text : {"abc", "twitch:1", "kick:x:abc"})
    EXPECT_EQ(filter_contains(a, text), filter_contains(b, text));
}

TEST(AnnotationsFilter, FilesAreCheckedInOrder) {
  // With half the bits set, a VOD not in the filter passes k probes about 0.5^k of the time. Four
  // hashes give 6.25%, refused as about 6%; five give 3.125%, which reads.
  const std::string half(100, '\x0f');  // half of the 800 bits set
  // Some files break several rules, and the message shows which check runs first. The LKAX file
  // also has 0 hashes but is refused for its opening letters; the version 2 file has 0 hashes too
  // but is refused for its version.
  struct Case {
    std::string file;
    std::string message;  // empty: it reads
  } cases[] = {
      {filter_file("", 0, 3).substr(0, 27), "the annotations filter is shorter than its header"},
      {filter_file("", 8, 3), "the annotations filter's 8 bits don't match its 0 bytes"},
      {filter_file("x", 8, 0, 1, "LKAX"), "this isn't an annotations filter"},
      {filter_file("", 0, 0, 2), "the annotations filter's version 2 isn't 1"},
      {filter_file(std::string(99, '\0'), 800, 3), "the annotations filter's 800 bits don't match its 99 bytes"},
      {filter_file(std::string(100, '\0'), 801, 3), "the annotations filter's 801 bits don't match its 100 bytes"},
      {filter_file(std::string(100, '\0'), 800, 0), "the annotations filter's 0 hashes aren't 1 to 32"},
      {filter_file(std::string(100, '\0'), 800, 33), "the annotations filter's 33 hashes aren't 1 to 32"},
      {filter_file(std::string(100, '\xff'), 800, 1),
       "the annotations filter says yes to about 100% of the VODs not in it"},
      {filter_file(half, 800, 4), "the annotations filter says yes to about 6% of the VODs not in it"},
      {filter_file(half, 800, 5), ""},
      {filter_file(std::string(100, '\0'), 800, 32), ""},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      read_annotations_filter(c.file);
    } catch (const Error& e) {
      got = e.message();
    }
    EXPECT_EQ(got, c.message) << c.file.size() << " bytes";
  }
}

TEST(AnnotationsFilter, TheFirstClearProbeAnswers) {
  // Only the first probe's bit clear: no.
  std::string bits(125, '\xff');
  bits[109] = char(bits[109] & ~(1 << 2));
  // Many bits set refuse the file, so the set is built past the reader.
  AnnotationsFilter f;
  // The fields are filled by hand, so bit_count has to agree with the bytes here: 125 * 8 is 1000.
  f.bits = bits;
  f.bit_count = 1000;
  f.hash_count = 3;
  EXPECT_FALSE(filter_contains(f, "abc"));
}

TEST(AnnotationsFilter, MemberTexts) {
  EXPECT_EQ(filter_vod_text("twitch", "123"), "twitch:123");
  // The id keeps its own colon. The version loses its outer spaces, the W/ mark and the quotes,
  // and is lower-cased.
  EXPECT_EQ(filter_version_text("kick", "a:b", " W/\"ABC\" "), "kick:a:b:abc");
}

}  // namespace
}  // namespace larkspool
