/*
 * Pins the text helpers, the flick conversion and the error messages by exact input and output.
 * Several tests walk a small table and print the failing row, so a new case there is a new row.
 * The short number reader is compared with from_chars itself, and the word-at-a-time scanners are
 * run with the byte that matters moved through a long text. The error tests expect the same
 * joining that the with_cause table spells out.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/error.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/text.h"
#include "core/with_cause.h"

using namespace larkspool;

TEST(Flicks, RoundHalvesAwayFromZeroAndSaturate) {
  // One second is 705600000 flicks, so 1.5 seconds makes 1058400000.
  EXPECT_EQ(flicks_from_seconds(1.5), 1058400000);
  EXPECT_EQ(flicks_from_seconds(2.0), 1411200000);
  EXPECT_EQ(round_to_i64(2.5), 3);
  EXPECT_EQ(round_to_i64(-2.5), -3);
  // Not-a-number becomes 0, and results beyond 64 bits stop at the ends of the range rather than
  // wrap.
  EXPECT_EQ(flicks_from_seconds(std::nan("")), 0);
  EXPECT_EQ(flicks_from_seconds(1e300), INT64_MAX);
  EXPECT_EQ(flicks_from_seconds(-1e300), INT64_MIN);
}

// /home/alice starts with the text /home/al but does not lie in that folder, so it is shown in
// full; an empty home shortens nothing.
TEST(DisplayPath, TakesTheHomeFolderOnlyAsWholeComponents) {
  struct Case {
    const char* path;
    const char* home;
    const char* shown;
  } cases[] = {
      {"/home/al/x", "/home/al", "~/x"}, {"/home/al", "/home/al", "~"},
      {"/home/al/", "/home/al/", "~"},   {"/home/alice/x", "/home/al", "/home/alice/x"},
      {"/srv/x", "/home/al", "/srv/x"},  {"/home/al/a b", "", "/home/al/a b"},
  };
  for (auto& c : cases) EXPECT_EQ(display_path(c.path, c.home), c.shown) << c.path;
}

TEST(Text, RepairsBrokenUtf8AndReadsNumbersWithoutLocale) {
  // The literal is split because \xff followed directly by b would be read as one longer hex
  // escape.
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(parse_double("0.5"), 0.5);
  EXPECT_FALSE(parse_double("0,5"));
  EXPECT_FALSE(parse_double(" 1"));
  EXPECT_EQ(format_double(0.1), "0.1");
}

TEST(Text, AShortDecimalReadsAsFromCharsReadsItOrIsLeftToIt) {
  struct C {
    const char* text;
    bool short_enough;
  };
  const C cases[] = {
      {"0", true},
      {"-0", true},
      {"-0.0", true},
      {"12.5", true},
      {"0.1", true},
      {"0.30000000000000004", false},  // 17 digits
      {"123456789012345", true},
      {"1234567890123456", false},
      {"0.000001234", true},
      {"-0.0000000001234", true},
      {"0.0000000000001234", false},  // 18 bytes: left to from_chars unread
      {"9007199254740993", false},
      {"1e22", true},
      {"1e23", false},
      {"1.5E-3", true},
      {"2.5e+21", true},
      {"1e-22", true},
      {"1e-23", false},
      {"3.14159e1000", false},
      {"0.00000000000000000000001", false},
      {"4503599627370497.5", false},
  };
  for (const C& c : cases) {
    std::string_view t(c.text);
    // The odd start value shows up in the comparison if the reader answers true without setting
    // the result.
    double fast = 7, exact = 0;
    std::from_chars(t.data(), t.data() + t.size(), exact);
    // The answer itself is checked too: 1e22 uses the largest power the reader takes, and 1e23
    // must be refused.
    ASSERT_EQ(read_short_decimal(t, fast), c.short_enough) << c.text;
    if (!c.short_enough) continue;
    // Comparing bytes tells -0 from 0, which == would call equal.
    EXPECT_EQ(std::memcmp(&fast, &exact, sizeof fast), 0) << c.text << ": " << fast << " for " << exact;
  }
}

TEST(Errors, ChainContextOutermostFirstAndKeepCauses) {
  try {
    // Each layer puts its words in front, and the Stale cause stays findable under both.
    with_context("open the library at ~/x", [] { throw stale_error(4, 5, 6).context("inner step"); });
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "open the library at ~/x: inner step: That clip has changed since (revision 6, not 5).");
    ASSERT_TRUE(e.find<Stale>());
    EXPECT_EQ(e.find<Stale>()->clip, 4);
    EXPECT_FALSE(is_canceled(e));
  }
  EXPECT_TRUE(is_canceled(canceled_error().context("download")));
}

TEST(WithCause, APhraseTakesAColonASentenceTakesTheNextSentenceAndNothingEmptyShows) {
  struct Case {
    std::string_view text, cause, joined;
  } cases[] = {
      {"couldn't make the clip", "the file is gone", "couldn't make the clip: the file is gone"},
      {"~/a.mp4 can't be opened.", "No such file or directory", "~/a.mp4 can't be opened. No such file or directory."},
      {"~/a.mp4 can't be opened.", "read it: gone", "~/a.mp4 can't be opened. Read it: gone."},
      {"Is it there?", "It isn't.", "Is it there? It isn't."},
      {"Waiting\u2026", "stopped", "Waiting\u2026 Stopped."},
      {"Couldn't make the clip", "", "Couldn't make the clip"},
      {"Couldn't make the clip", " \n", "Couldn't make the clip"},
      {"", "the cause", "the cause"},
      {"a phrase ", " a cause\n", "a phrase: a cause"},
  };
  // A cause that already ends a sentence gets no second full stop, and one of white space alone
  // leaves the text without a dangling colon.
  for (const Case& c : cases) EXPECT_EQ(with_cause(c.text, c.cause), c.joined) << c.text << " + " << c.cause;
}

TEST(Errors, ASentenceOverASystemCauseReadsAsPlainText) {
  Error e = os_error(ENOENT, fill_text("{} can't be opened.", {"~/gone.mp4"}));
  EXPECT_EQ(e.message(), "~/gone.mp4 can't be opened. No such file or directory.");
  ASSERT_TRUE(e.find<OsErrno>());
  EXPECT_EQ(e.find<OsErrno>()->value, ENOENT);
  // Without a closing full stop in the text, the same cause is joined by a colon and gets no full
  // stop of its own.
  EXPECT_EQ(os_error(ENOENT, "read ~/x").context("import").message(), "import: read ~/x: No such file or directory");
  // An empty inner message adds nothing, not even a colon.
  EXPECT_EQ(Error("").context("clip 4: ffmpeg couldn't make the clip").message(),
            "clip 4: ffmpeg couldn't make the clip");
}

TEST(SplitLines, DropsCarriageReturnsBeforeLineFeedsOnly) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a\r\nb\n"), (V{"a", "b"}));
  // The last carriage return has no line feed after it, so it belongs to the line.
  EXPECT_EQ(split_lines("a\n\nb\r"), (V{"a", "", "b\r"}));
}

TEST(QuotedText, OneEscaperInTwoSpellings) {
  struct Case {
    std::string_view text;
    const char* json;
    const char* debug;
  } cases[] = {
      {"plain caf\xc3\xa9", "\"plain caf\xc3\xa9\"", "\"plain caf\xc3\xa9\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\"", "\"\\n\\r\\t\""},
      {"\b\f", "\"\\b\\f\"", "\"\\u{8}\\u{c}\""},
      {std::string_view("\0\x1b", 2), "\"\\u0000\\u001b\"", "\"\\0\\u{1b}\""},
      {"\x7f", "\"\x7f\"", "\"\\u{7f}\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_text(c.text, QuoteStyle::json), c.json) << c.json;
    EXPECT_EQ(quoted_text(c.text, QuoteStyle::debug), c.debug) << c.debug;
  }
}

// Long texts are looked at several bytes at a time: a byte that matters is found wherever
// it falls, first, last or across a block's edge.
TEST(QuotedText, FindsEachSpecialByteAtEveryPlaceInALongText) {
  const std::string_view specials[][2] = {
      {"\"", "\\\""},      {"\\", "\\\\"},   {"\n", "\\n"},           {std::string_view("\0", 1), "\\u0000"},
      {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"}};
  for (const auto& [raw, escaped] : specials)
    for (size_t at = 0; at <= 20; ++at) {
      // With 20 letters around it, the special byte lands in the first word, the second word or
      // the tail that is shorter than a word.
      const std::string text = std::string(at, 'a') + std::string(raw) + std::string(20 - at, 'b');
      const std::string want = "\"" + std::string(at, 'a') + std::string(escaped) + std::string(20 - at, 'b') + "\"";
      EXPECT_EQ(quoted_text(text, QuoteStyle::json), want) << at;
    }
}

TEST(Text, FindsABrokenUtf8ByteAtEveryPlaceInALongText) {
  for (size_t at = 0; at <= 20; ++at) {
    const std::string before(at, 'a'), after(20 - at, 'b');
    EXPECT_FALSE(is_valid_utf8(before + "\xff" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + "\xc3" + after)) << at;  // a lead byte without its follower
    // At 6 and 7 the three bytes straddle the first eight-byte boundary.
    EXPECT_TRUE(is_valid_utf8(before + "\xe2\x80\x94" + after)) << at;
  }
}

TEST(Fill, PlacesValuesInOrder) {
  EXPECT_EQ(fill_text("{} isn't {} yet.", {"add_vod", "here"}), "add_vod isn't here yet.");
  EXPECT_EQ(fill_text("{}: {}", {"a{}"}), "a{}: {}");  // a value is not filled again
  EXPECT_EQ(fill_text("no places", {"x"}), "no places");
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_space("\u00a0\t a b\u3000\n"), "a b");
  EXPECT_EQ(trim_space(" \u2003 "), "");
  EXPECT_EQ(trim_space("\u200b x"), "\u200b x");  // zero width space is not White_Space
  // An invalid byte stops the trimming, but the spaces around it still go.
  EXPECT_EQ(trim_space(" \xff "), "\xff");
  EXPECT_EQ(trim_space("\xc3"), "\xc3");  // a cut-off sequence is kept, never read past its end
}

TEST(Text, SplitsAtUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  // Two spaces in a row give no empty word, and neither does the line ending.
  EXPECT_EQ(split_white_space("GET  /a\u2003HTTP/1.1\r\n"), (V{"GET", "/a", "HTTP/1.1"}));
  EXPECT_EQ(split_white_space(" \u00a0 "), V{});
  EXPECT_EQ(split_white_space("a\xff b\xc3"), (V{"a\xff", "b\xc3"}));
}
