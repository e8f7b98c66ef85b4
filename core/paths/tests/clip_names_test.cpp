/*
 * Compares the exact text of file names built from clip titles, dates and time ranges, and of
 * trimmed titles, with tables of expected results. The inputs are plain values, so no folder or
 * database is needed. A wrong byte in a name fails a case here, so a change to the naming rules
 * has to change these tables too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/paths/clip_names.h"

using namespace larkspool;

namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// A run of refused characters and white space becomes one space, and square brackets become round
// ones. A device name is refused by what stands before the first dot, so "NUL.tar.gz" gives
// "Clip", while "COM10" stays because only one digit, plain or superscript 1 to 3, makes a device
// name.
TEST(SafeFileName, Table) {
  struct Case {
    std::string title, safe;
  } cases[] = {
      {"Clip: part 1/2?", "Clip part 1 2"},
      {"[Live] a*b", "(Live) a b"},
      {"con.txt", "Clip"},
      {"Con", "Clip"},
      {"LPT1", "Clip"},
      {"com\u00b9", "Clip"},
      {"lpt\u00b3.mp4", "Clip"},
      {"NUL.tar.gz", "Clip"},
      {"conin$", "Clip"},
      {"CON .txt", "Clip"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"LPTX", "LPTX"},
      {"COM\u2074", "COM\u2074"},
      {"report. . .", "report"},
      {"...", "Clip"},
      {"", "Clip"},
      {"  \t\n ", "Clip"},
      {"a\u00a0\u2003b\x01"
       "c\x7f"
       "d\u0085e",
       "a b c d e"},
      {"<a>|\"b\"\\c%d", "a b c d"},
      {"a\u202ab\u202ec\u2066d\u2069e\u202b\u202c\u202d\u2067\u2068f", "a b c d e f"},
      {"gpj.\u202eexe", "gpj. exe"},
      {"x\u2065y\u206az\u2029w", "x\u2065y\u206az w"},  // around the two runs: kept, or white space
      {"caf\u00e9 \u00fcber", "caf\u00e9 \u00fcber"},
      {repeat("\u00e9", 150), repeat("\u00e9", 50)},
      {repeat("a", 99) + "\u00e9", repeat("a", 99)},  // the cut keeps whole characters
      {repeat("a", 99) + " b", repeat("a", 99)},      // and then loses the trailing space
      {"bad \xff byte", "bad \ufffd byte"},
  };
  for (const auto& c : cases) {
    std::string got = safe_file_name(c.title);
    EXPECT_EQ(got, c.safe) << c.title;
    // The limit is in bytes: 150 two-byte characters come back as 50.
    EXPECT_LE(got.size(), safe_name_max_bytes);
  }
}

TEST(ClipFileName, DateTitleRangeAndExtension) {
  EXPECT_EQ(clip_file_name("2024-05-01", "Big play", false, 3723.4567, 3730, false),
            "2024-05-01 Big play 01h02m03.457s-01h02m10.000s.mp4");
  struct Case {
    bool sound_only, quicktime;
    const char* ext;
  } exts[] = {{false, false, "mp4"}, {true, false, "m4a"}, {false, true, "mov"}, {true, true, "wav"}};
  for (const auto& c : exts)
    EXPECT_EQ(clip_file_name(std::nullopt, "x", c.sound_only, 0, 1, c.quicktime),
              std::string("x 00h00m00.000s-00h00m01.000s.") + c.ext);
  // A date of the wrong shape is left out whole; copied as it stands, "2024/05/01" would bring
  // path separators into the name.
  for (const char* not_a_date : {"2024-5-01", "20240501ab", "2024-05-0x", "2024/05/01", ""})
    EXPECT_EQ(clip_file_name(not_a_date, "x", false, 0, 1, false), "x 00h00m00.000s-00h00m01.000s.mp4") << not_a_date;
  // A negative time counts as 0, and 0.0004 s is 0.4 ms, which rounds down to 0.
  EXPECT_EQ(clip_file_name(std::nullopt, "x", false, -1, 0.0004, false), "x 00h00m00.000s-00h00m00.000s.mp4");
  // Hours may take more than two digits: 360000 s is 100 h.
  EXPECT_EQ(clip_file_name(std::nullopt, "x", false, 360000, 0.0005, false), "x 100h00m00.000s-00h00m00.001s.mp4");
  // Rounding comes before the split into units: 59.9996 s becomes 60000 ms and so one minute,
  // never "60.000s".
  EXPECT_EQ(clip_file_name(std::nullopt, "a/b", false, std::nan(""), 59.9996, false),
            "a b 00h00m00.000s-00h01m00.000s.mp4");
  EXPECT_EQ(clip_file_name(std::nullopt, "x", false, 0, std::numeric_limits<double>::infinity(), false),
            "x 00h00m00.000s-5124095576030h25m51.615s.mp4");  // saturated at 2^64 - 1 ms
}

TEST(CleanTitle, TrimsAndKeepsTwoHundredCharacters) {
  EXPECT_EQ(clean_title("   "), std::nullopt);
  EXPECT_EQ(clean_title(""), std::nullopt);
  EXPECT_EQ(clean_title("\u3000\u00a0"), std::nullopt);
  EXPECT_EQ(clean_title("  big  play \n"), "big  play");
  EXPECT_EQ(clean_title(repeat("\u00e9", 250)), repeat("\u00e9", 200));
  // Trimming comes before counting: without the leading space, 199 letters and "b" make 200, and
  // "c" is cut.
  EXPECT_EQ(clean_title(" " + repeat("a", 199) + "bc"), repeat("a", 199) + "b");
}
