/*
 * Checks how transcripts are stored, read back and cut into lines. Word lists go to JSON and back,
 * and a quick reader of the written layout is held against the general JSON reader. Segments then
 * go through a real library and are read whole or by span, with their words parsed on the way. The
 * last tests cover the cutting of segments into timed lines and the reading of stretch rows.
 */
#include "core/rows/segments.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "core/rows/json_fields.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

// Each case runs both ways, so the writer's bytes and the reader's values are fixed together.
// Whole numbers are written with a decimal (12 becomes 12.0), control characters are escaped, and
// the slash and UTF-8 text stay as they are.
TEST(WordsJson, WritesTheExactForm) {
  struct C {
    std::vector<Word> words;
    std::string json;
  };
  std::vector<C> cases = {
      {{}, "[]"},
      {{{"hi", 12, 0.1}}, R"([{"text":"hi","start":12.0,"end":0.1}])"},
      {{{"a\"b\\c\td\x01/", 0.5, 1}, {"é😀", 1.25, 2}},
       "[{\"text\":\"a\\\"b\\\\c\\td\\u0001/"
       "\",\"start\":0.5,\"end\":1.0},{\"text\":\"é😀\",\"start\":1.25,\"end\":2.0}]"},
      {{{"\b\f\n\r", 3, 4}}, R"([{"text":"\b\f\n\r","start":3.0,"end":4.0}])"},
  };
  for (const C& c : cases) {
    EXPECT_EQ(write_words_json(c.words), c.json);
    EXPECT_EQ(read_words_json(c.json), c.words);
  }
}

// JSON has no form for NaN or infinity. A word with either in its start or end is left out whole,
// so "b" and "c" go and two of the four words remain; the segment's own text still has all four.
TEST(WordsJson, NonFiniteTimesAreDroppedSoTheTranscriptStaysReadable) {
  double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  std::string j = write_words_json({{"a", 1, 2}, {"b", nan, 3}, {"c", 3, inf}, {"d", 4, 5}});
  EXPECT_EQ(j, R"([{"text":"a","start":1.0,"end":2.0},{"text":"d","start":4.0,"end":5.0}])");
  TestLibrary t;
  int64_t vod = t.add_vod();
  t.add_segment(vod, 1, 5, "a b c d", j);
  auto segs = read_segments(t.lib, vod);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].words.size(), 2u);
}

TEST(WordsJson, TheWrittenLayoutReadsAsTheGeneralReaderHasIt) {
  // Near misses of the written layout must read exactly as the general reader reads them.
  for (const std::string& text : std::vector<std::string>{
           R"([{"text":"a","start":-0,"end":1e2}])", R"([{"text":"a","start":-0.0,"end":1E-2}])",
           R"([{"text":"a\u00e9","start":1,"end":2}])", R"([{"text":"a","start":01,"end":2}])",
           R"([{"text":"a","start":1.,"end":2}])", R"([{"text":"a", "start":1,"end":2}])",
           R"([{"text":"a","start":1,"end":2},])", R"([{"text":"ÿ","start":1,"end":2}])",
           R"([{"text":"a","start":1e999,"end":2}])", R"([{"text":"é","start":0.1,"end":0.30000000000000004}])",
           R"([{"text":"a","start":-1234567890123456789,"end":0.00000000000000001}])",
           R"([{"text":"a","start":0.0000000000000000000000000000001,"end":2}])",
           R"([{"text":"a","start":1,"end":1)" + std::string(400, '0') + "}]",
           R"([{"text":"a","start":1,"end":0.)" + std::string(400, '0') + "1}]"}) {
    // Where the words are taken in place, they are those the reader gives, times and all,
    // the times read from their checked texts.
    std::vector<Word> in_place;
    // `taken` is the number of words handed over, or empty when the text is not in the written
    // layout. Words may already have been handed over by then, so `in_place` counts only when
    // `taken` is set.
    std::optional<size_t> taken = each_timed_word(text, [&](std::string_view w, WordTime start, WordTime end) {
      in_place.push_back(Word{std::string(w), start.value(), end.value()});
    });
    // The general reader's answer is the reference. It stays empty when that reader refuses the
    // text, as it must for `01`, `1.` or a trailing comma, which JSON doesn't allow.
    std::optional<std::vector<Word>> general;
    try {
      general = read_json_list<Word>(text, [](const JsonReader& r, const Json& v) {
        StructReader s(r, v, "a word", {"text", "start", "end"}, false);
        return Word{r.string(s.require("text")), r.f64(s.require("start")), r.f64(s.require("end"))};
      });
    } catch (const JsonError&) {
    }
    // A text the general reader refuses must be refused by both other ways too. Without the
    // `continue`, the code below would read an empty `general`.
    if (!general) {
      EXPECT_THROW(read_words_json(text), JsonError) << text;
      EXPECT_FALSE(taken) << text;
      continue;
    }
    std::vector<Word> fast = read_words_json(text);
    if (taken) {
      // Against the general reader: the layout's reader reads its times the same way.
      EXPECT_EQ(in_place, *general) << text;
      EXPECT_EQ(*taken, general->size()) << text;
      // The size check above doesn't stop the test when it fails, so the loop is bounded by both
      // lists.
      for (size_t i = 0; i < in_place.size() && i < general->size(); ++i)
        EXPECT_EQ(std::signbit(in_place[i].start), std::signbit((*general)[i].start)) << text;
    }
    ASSERT_EQ(fast.size(), general->size()) << text;
    for (size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i], (*general)[i]) << text;
      // -0.0 equals 0.0 when compared, so the sign is checked by itself; the cases with `-0` and
      // `-0.0` need it.
      EXPECT_EQ(std::signbit(fast[i].start), std::signbit((*general)[i].start)) << text;
    }
  }
}

TEST(WordsJson, ReadsTheLenientForms) {
  // Spaces, keys in any order and an unknown key are accepted, and a word may also be a plain list
  // of text, start and end. The refused texts have a repeated or missing key, a null time, a short
  // list, no outer list, something after the end, or a number as text.
  auto w = read_words_json(R"( [ {"end":2,"x":[1],"text":"a","start":1}, ["b", 2, 3.5] ] )");
  EXPECT_EQ(w, (std::vector<Word>{{"a", 1, 2}, {"b", 2, 3.5}}));
  for (const char* bad : {R"([{"text":"a","start":1,"start":2,"end":3}])", R"([{"text":"a","start":1}])",
                          R"([{"text":"a","start":null,"end":3}])", R"([["a",1]])", R"({"text":"a"})", R"([] x)",
                          R"([{"text":1,"start":1,"end":2}])"})
    EXPECT_THROW(read_words_json(bad), JsonError) << bad;
}

TEST(Segments, ReadAllOrInSpanOrFail) {
  TestLibrary t;
  int64_t vod = t.add_vod();
  EXPECT_TRUE(read_segments(t.lib, vod).empty());
  // The rows go in at 20, 9.5 and 10 seconds and must come back by start, not in the order they
  // were added.
  t.add_segment(vod, 20, 22, "at twenty");
  t.add_segment(vod, 9.5, 12, "before", R"([{"text":"before","start":9.5,"end":12}])", "Ann");
  t.add_segment(vod, 10, 11, "at ten");
  auto all = read_segments(t.lib, vod);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, "before");
  EXPECT_EQ(all[0].words, (std::vector<Word>{{"before", 9.5, 12}}));
  // A span takes segments by their start, with its own end left out: the one from 9.5 to 12
  // reaches into the span but starts before 10, and the one at 20 starts exactly at the end, so
  // only the one at 10 is read.
  auto span = read_span_segments(t.lib, vod, 10, 20.0);
  ASSERT_EQ(span.size(), 1u);
  EXPECT_EQ(span[0].text, "at ten");
  EXPECT_FALSE(span[0].speaker);
  // `lowest()` is the most negative double; `min()` would be the smallest positive one and would
  // miss a segment at 0. No end means no upper bound.
  auto whole = read_span_segments(t.lib, vod, std::numeric_limits<double>::lowest(), std::nullopt);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0].speaker, "Ann");

  // One segment with words that don't read fails the whole read, rather than being skipped.
  t.add_segment(vod, 30, 31, "bad", R"([{"text":"x","start":null,"end":1}])");
  EXPECT_THROW(read_segments(t.lib, vod), JsonError);
}

std::vector<Word> words_of(const std::vector<std::tuple<std::string, double, double>>& ws) {
  std::vector<Word> out;
  for (auto& [t, s, e] : ws) out.push_back({t, s, e});
  return out;
}

TEST(TranscriptLines, CutsByLengthPauseDurationAndClauses) {
  std::string w40(40, 'a'), w41(41, 'b'), w42(42, 'c');
  struct C {
    const char* name;
    std::vector<Segment> segments;
    std::vector<TranscriptLine> lines;
  };
  // A line holds at most 84 characters, spaces included (41 + 1 + 42 fits, 42 + 1 + 42 doesn't),
  // lasts at most 6.0 s and has no pause over 1.0 s. A question mark or ellipsis closes it at
  // once, a comma only from 42 characters on. Its end is the last word's end plus 0.6 s, cut to
  // the next line's start but not below its own: "a" at 1 to 2 before a line at 0.5 gives 1 to 1.
  std::vector<C> cases = {
      {"no words: the segment itself", {{1, 2, "Whole text", {}}}, {{1, 2.6, "Whole text"}}},
      {"all fit", {{0, 9, "x", words_of({{"one", 0.5, 1}, {"two", 1.2, 2}})}}, {{0.5, 2.6, "one two"}}},
      {"84 characters fit", {{0, 9, "x", words_of({{w41, 0, 0.1}, {w42, 0.2, 0.3}})}}, {{0, 0.9, w41 + " " + w42}}},
      {"85 do not", {{0, 9, "x", words_of({{w42, 0, 0.1}, {w42, 0.2, 0.3}})}}, {{0, 0.2, w42}, {0.2, 0.9, w42}}},
      {"the next word starts a line",
       {{0, 9, "x", words_of({{w41, 0, 0.1}, {w42, 0.2, 0.3}, {"d", 0.4, 0.5}})}},
       {{0, 0.4, w41 + " " + w42}, {0.4, 1.1, "d"}}},
      {"a 1.0 s pause stays", {{0, 9, "x", words_of({{"a", 0, 1}, {"b", 2, 3}})}}, {{0, 3.6, "a b"}}},
      {"a 1.01 s pause splits",
       {{0, 9, "x", words_of({{"a", 0, 1}, {"b", 2.01, 3}})}},
       {{0, 1.6, "a"}, {2.01, 3.6, "b"}}},
      {"6.0 s is taken", {{0, 9, "x", words_of({{"a", 0, 1}, {"b", 1.5, 6}})}}, {{0, 6.6, "a b"}}},
      {"beyond 6.0 s is not",
       {{0, 9, "x", words_of({{"a", 0, 1}, {"b", 1.5, 6.01}})}},
       {{0, 1.5, "a"}, {1.5, 6.61, "b"}}},
      {"comma closes at 42",
       {{0, 9, "x", words_of({{w41 + ",", 0, 0.1}, {"z", 0.2, 0.3}})}},
       {{0, 0.2, w41 + ","}, {0.2, 0.9, "z"}}},
      {"clause under 42 does not close",
       {{0, 9, "x", words_of({{w40 + ";", 0, 0.1}, {"z", 0.2, 0.3}})}},
       {{0, 0.9, w40 + "; z"}}},
      {"question and ellipsis close",
       {{0, 9, "x", words_of({{"Why?", 0, 0.1}, {"so…", 0.2, 0.3}, {"ok", 0.4, 0.5}})}},
       {{0, 0.2, "Why?"}, {0.2, 0.4, "so…"}, {0.4, 1.1, "ok"}}},
      {"one long word is a line of its own",
       {{0, 9, "x", words_of({{std::string(100, 'w'), 0, 1}})}},
       {{0, 1.6, std::string(100, 'w')}}},
      {"lines never join two segments",
       {{0, 1, "x", words_of({{"a", 0, 0.5}})}, {0.6, 2, "y", words_of({{"b", 0.7, 1}})}},
       {{0, 0.7, "a"}, {0.7, 1.6, "b"}}},
      {"end pulled back to the next start, never before its own",
       {{0, 1, "x", words_of({{"a", 1, 2}})}, {0, 1, "y", words_of({{"b", 0.5, 3}})}},
       {{1, 1, "a"}, {0.5, 3.6, "b"}}},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = transcript_lines(c.segments);
    // Stops the case here when the counts differ, since the loop indexes both lists by the same
    // `i`.
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text);
      EXPECT_DOUBLE_EQ(got[i].start, c.lines[i].start);
      EXPECT_DOUBLE_EQ(got[i].end, c.lines[i].end);
    }
  }
  EXPECT_TRUE(transcript_lines({}).empty());
  // Lengths count characters, not bytes: 84 two-byte characters make one line.
  std::string e41, e42;
  for (int i = 0; i < 41; ++i) e41 += "é";
  for (int i = 0; i < 42; ++i) e42 += "é";
  // These 84 characters take 82 + 1 + 84 = 167 bytes, so a count of bytes would give two lines.
  EXPECT_EQ(transcript_lines({{0, 1, "x", words_of({{e41, 0, 0.1}, {e42, 0.2, 0.3}})}}).size(), 1u);
}

TEST(Stretches, DoneStretchAndRowReading) {
  TestLibrary t;
  int64_t vod = t.add_vod();
  int64_t id = insert_done_stretch(t.lib, vod, 5, std::nullopt, std::nullopt);
  // In SQL, joining a null to a text gives null, so the open end needs `coalesce` to show up at
  // all.
  EXPECT_EQ(
      t.text_of("SELECT status || ' ' || progress || ' ' || coalesce(end, 'NULL') FROM stretches WHERE id = ?1", id),
      "done 1.0 NULL");
  struct C {
    const char* status;
    std::optional<std::string> ext;
    StretchStatus want;
    std::optional<std::string> audio_ext;
  };
  // Status names are matched by exact case: "Done" and an empty text both read as an error. An
  // extension is lower-cased, but one with a dot, a space or eleven letters is dropped, and the
  // stretch then has no audio path.
  std::vector<C> cases = {
      {"Done", "M4A", StretchStatus::Error, "m4a"},
      {"none", "a.b", StretchStatus::None, std::nullopt},
      {"", "abcdefghijk", StretchStatus::Error, std::nullopt},
      {"paused", "wav ", StretchStatus::Paused, std::nullopt},
      {"transcribing", std::nullopt, StretchStatus::Transcribing, std::nullopt},
  };
  for (const C& c : cases) {
    t.lib.prepare("UPDATE stretches SET status = ?2, audio_ext = ?3 WHERE id = ?1").bind_all(id, c.status, c.ext).run();
    // The columns come in another order than the record's fields, so the reader has to find them
    // by name.
    auto st = t.lib.prepare(
        "SELECT audio_ext, model, error, reached, progress, end, start, status, vod_id, id FROM stretches WHERE id = "
        "?1");
    st.bind(1, id);
    ASSERT_TRUE(st.step());
    Stretch s = read_stretch_row(db::Row(st), t.lib);
    EXPECT_EQ(s.status, c.want) << c.status;
    EXPECT_EQ(s.vod_id, vod);
    EXPECT_EQ(s.start, 5.0);
    EXPECT_FALSE(s.end);
    if (c.audio_ext) {
      // The row holds only the extension; the rest of the path is built from the storage folder
      // and the two ids.
      auto want = stretch_audio_path(t.folders.storage, vod, id);
      want += "." + *c.audio_ext;
      EXPECT_EQ(s.audio, want);
    } else {
      EXPECT_FALSE(s.audio);
    }
  }
  auto missing = t.lib.prepare("SELECT id, vod_id FROM stretches WHERE id = ?1");
  missing.bind(1, id);
  ASSERT_TRUE(missing.step());
  // A row without the needed columns is an error, not a stretch with defaults. The step before is
  // asserted, so the throw can't come from a missing row.
  EXPECT_THROW(read_stretch_row(db::Row(missing), t.lib), Error);
  EXPECT_EQ(
      write_json(stretch_json(
          Stretch{1, 2, 0.5, std::nullopt, StretchStatus::Done, 1, std::nullopt, std::nullopt, "m", std::nullopt})),
      R"({"id":1,"vod_id":2,"start":0.5,"end":null,"status":"done","progress":1.0,"reached":null,"error":null,"model":"m"})");
}

}  // namespace
}  // namespace larkspool
