/*
 * Checks how the layers file is read and written, down to the exact wording of the parser's
 * errors. File tests go through load(), which captures standard error, so every read also checks
 * whether it was silent. A missing file or one that isn't text gives the default layers silently,
 * while text in neither accepted form gives them with one line. The record tests skip the file and
 * hand parsed JSON to read_timeline, where errors surface as exceptions. Saving writes layers.tmp
 * and then moves it over the file, which the last tests disturb with blocked names and with
 * several threads at once.
 */
#include "core/clips/layers.h"

#include <thread>

#include "core/files.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::stderr_of;

class LayersFile : public testing::LibraryTest {
protected:
  std::filesystem::path file = layers_file(folders);
  // Built from file, so it has to stay declared after it.
  std::string prefix = display_path(file) + ": unreadable, using the default layers: ";

  void put(const std::string& text) { write_file_atomic(file, text); }
  // Loads the file; `line` says whether the one standard-error line is expected.
  Timeline load(bool line) {
    Timeline t;
    std::string err = stderr_of([&] { t = load_timeline(file); });
    if (line) {
      EXPECT_TRUE(err.starts_with(prefix)) << err;
      // Exactly one line break: the whole report, reason included, stays on one line.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    return t;
  }
};

// Holds just the keys a layer can't do without; the term's emote and the layer's channel are left
// out and read as none.
constexpr const char* layer_a = R"({"id":"a","name":"A","color":"#fff","terms":[{"text":"x"}],"visible":true})";

// Covers both shapes of the optional fields, with and without an emote or a channel. The quotes in
// a term have to survive escaping on the way out and back.
Timeline sample() {
  Layer a{"a", "A", "#fff", {{"x", "e"}, {"clip \"it\"", std::nullopt}}, true, Channel{"kick", "c"}};
  Layer b{"b", "B", "#000", {}, false, std::nullopt};
  return {{a, b}, {ChatKind::Sub, ChatKind::Tip}, {false, true}};
}

TEST_F(LayersFile, DefaultsWhenMissingOrUnreadable) {
  EXPECT_EQ(load(false), default_timeline());
  ASSERT_EQ(default_layers().size(), 3u);
  EXPECT_EQ(default_layers()[1],
            make_layer("hype", "Hype", "#ec4899", {"Pog", "PogChamp", "POGGERS", "PogU", "W"}, false));
  std::filesystem::create_directory(file);  // a folder can't be read as a file: silent too
  EXPECT_EQ(load(false), default_timeline());
  std::filesystem::remove(file);
  // Apart from the one bad byte this would be accepted, as unknown keys are ignored, and would
  // give no layers instead of the defaults.
  put("{\"layers\":[],\"x\":\"\xff\"}");  // not UTF-8: not text at all, so silent
  EXPECT_EQ(load(false), default_timeline());
}

TEST_F(LayersFile, TextsThatAreNeitherFormGiveTheDefaultsWithOneLine) {
  // Three of these repeat a key, at the top, in a layer of the object form and in a layer of the
  // bare list. A repeat is refused, not settled by taking the last value.
  const std::string bad[] = {
      "{}",
      R"({"layers":[],"layers":[]})",
      R"({"layers":[{"id":"a","name":"A","name":"B","color":"#fff","terms":[],"visible":true}]})",
      R"([{"id":"a","id":"b","name":"A","color":"#fff","terms":[],"visible":true}])",
      R"({"layers":[],"events":["message","cheer"]})",
      R"({"layers":[{"id":"a","name":"A","color":"#fff","terms":[]}]})",
      "[] x",
      "not json",
  };
  for (const auto& text : bad) {
    put(text);
    EXPECT_EQ(load(true), default_timeline()) << text;
  }
  put("{}");
  std::string err = stderr_of([&] { load_timeline(file); });
  // An object without "layers" is reported as a failed bare list, hence the expected sequence.
  EXPECT_EQ(err, prefix + "invalid type: map, expected a sequence at line 1 column 2\n");
  EXPECT_EQ(read_file(file), "{}");  // reading never changes the file
}

TEST_F(LayersFile, ReadsBothFormsWithTheirDefaults) {
  put("[]");
  EXPECT_EQ(load(false), Timeline{});  // no layers at all, not the default ones
  put(std::string("[") + layer_a + "]");
  Timeline bare = load(false);
  ASSERT_EQ(bare.layers.size(), 1u);
  EXPECT_EQ(bare.layers[0], (Layer{"a", "A", "#fff", {{"x", std::nullopt}}, true, std::nullopt}));
  EXPECT_EQ(bare.marks, MarkSources{});

  put(std::string(R"({"layers":[)") + layer_a + R"(],"extra":1})");
  EXPECT_EQ(load(false), bare);
  // An explicit null for emote or channel reads the same as leaving the key out. The marks name
  // only "user", so "imported" keeps its default of true.
  put(R"({"layers":[{"id":"a","name":"A","color":"#fff","terms":[{"text":"x","emote":null}],"visible":true,)"
      R"("channel":null}],"events":["sub","tip"],"marks":{"user":false}})");
  Timeline full = load(false);
  EXPECT_EQ(full.layers, bare.layers);
  EXPECT_EQ(full.events, (std::vector<ChatKind>{ChatKind::Sub, ChatKind::Tip}));
  EXPECT_EQ(full.marks, (MarkSources{false, true}));
}

// In array form the values stand in field order. A timeline may stop after its layers, so [[]] is
// valid but [] is not, and marks of [false] leave the second value true. Layers, terms and
// channels need all their values, with null written out: a layer of five is refused.
TEST(TimelineRecords, ReadAsObjectsOrArraysOfTheirValues) {
  Layer tied{"a", "A", "#fff", {{"x", std::nullopt}, {"y", "e"}}, true, Channel{"kick", "c"}};
  Layer untied{"b", "B", "#000", {}, false, std::nullopt};
  struct Case {
    const char* text;
    std::optional<Timeline> read;  // none: refused with `error`
    std::string error = "";
  } cases[] = {
      {"[[]]", Timeline{}},
      {R"([[], ["sub", {"gift": null}], [false]])", Timeline{{}, {ChatKind::Sub, ChatKind::Gift}, {false, true}}},
      {R"({"layers": [], "events": [{"tip": null}, "message"], "marks": []})",
       Timeline{{}, {ChatKind::Tip, ChatKind::Message}, {}}},
      {R"({"layers": [["a", "A", "#fff", [["x", null], ["y", "e"]], true, ["kick", "c"]]]})", Timeline{{tied}, {}, {}}},
      {R"([[["b", "B", "#000", [], false, null]], [], [true, false]])", Timeline{{untied}, {}, {true, false}}},
      {"[]", std::nullopt, "invalid length 0, expected struct Timeline with 3 elements"},
      {"[[], [], [], 1]", std::nullopt, "trailing characters"},
      {R"([[["b", "B", "#000", [], false]]])", std::nullopt, "invalid length 5, expected struct Layer with 6 elements"},
      {R"([[["b", "B", "#000", [["x"]], false, null]]])", std::nullopt,
       "invalid length 1, expected struct Term with 2 elements"},
      {R"([[["b", "B", "#000", [], false, ["kick"]]]])", std::nullopt,
       "invalid length 1, expected struct Channel with 2 elements"},
      {"[[], [], [true, true, true]]", std::nullopt, "trailing characters"},
      {R"([[["b", "B", "#000", [], "no", null]]])", std::nullopt, R"(invalid type: string "no", expected a boolean)"},
      {R"("layers")", std::nullopt, R"(invalid type: string "layers", expected struct Timeline)"},
      {"[[], [3]]", std::nullopt, "invalid type: integer `3`, expected string or map"},
      {R"([[], [{"sub": null, "gift": null}]])", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"([[], [{}]])", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"([[], [{"sub": true}]])", std::nullopt, "invalid type: boolean `true`, expected unit variant"},
      {R"([[], [{"cheer": null}]])", std::nullopt,
       "unknown variant `cheer`, expected one of `message`, `sub`, `gift`, `tip`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Outside the try block because every text here is valid JSON; only read_timeline is expected
    // to refuse.
    JsonDoc doc = parse_json(c.text);
    JsonReader r(&doc);
    try {
      std::string read = write_json(timeline_json(read_timeline(r, doc.root)));
      // Both sides are compared as written JSON, so a mismatch prints readable text.
      if (c.read) EXPECT_EQ(read, write_json(timeline_json(*c.read)));
      else ADD_FAILURE() << "accepted as " << read;
    } catch (const JsonError& e) {
      EXPECT_FALSE(c.read) << e.text();
      EXPECT_EQ(e.text(), c.error);
    }
  }
}

TEST_F(LayersFile, WrittenFileReadsBack) {
  save_timeline(file, sample());
  EXPECT_EQ(load(false), sample());
  // The temporary was moved into place, not copied, so nothing of it remains.
  EXPECT_FALSE(std::filesystem::exists(folders.data / "layers.tmp"));
  save_timeline(file, {{Layer{"b", "B", "#000", {}, false, std::nullopt}}, {ChatKind::Sub}, {false, true}});
  // Pins the exact text: two-space indents, an empty list kept on one line, a missing channel
  // written as null and no line break at the end.
  EXPECT_EQ(read_file(file), R"({
  "layers": [
    {
      "id": "b",
      "name": "B",
      "color": "#000",
      "terms": [],
      "visible": false,
      "channel": null
    }
  ],
  "events": [
    "sub"
  ],
  "marks": {
    "user": false,
    "imported": true
  }
})");
}

TEST_F(LayersFile, AFailedWriteKeepsTheOldFile) {
  save_timeline(file, sample());
  std::string old = read_file(file);
  // The temporary can't be written: the old file stays and still reads.
  std::filesystem::create_directory(folders.data / "layers.tmp");
  // The folder at the temporary's name makes the save fail before it touches the real file.
  EXPECT_NE(testing::error_of([&] { save_timeline(file, default_timeline()); }), "(no error)");
  EXPECT_EQ(read_file(file), old);
  EXPECT_EQ(load(false), sample());
  std::filesystem::remove(folders.data / "layers.tmp");

  // The rename fails (a folder holds the name): what is there stays, the lock is free, and
  // layers.tmp waits for the next write to replace it.
  std::filesystem::remove(file);
  // The folder has to hold something, since a rename can't replace a directory with a file and
  // "kept" shows that its content survived.
  std::filesystem::create_directories(file / "kept");
  std::string err = testing::error_of([&] { save_timeline(file, default_timeline()); });
  EXPECT_TRUE(err.starts_with("move ")) << err;
  EXPECT_TRUE(std::filesystem::exists(file / "kept"));
  // The temporary was already complete when the move failed.
  EXPECT_EQ(read_file(folders.data / "layers.tmp"), write_json_pretty(timeline_json(default_timeline())));
  std::filesystem::remove_all(file);
  save_timeline(file, sample());
  EXPECT_EQ(load(false), sample());
  EXPECT_FALSE(std::filesystem::exists(folders.data / "layers.tmp"));
}

TEST_F(LayersFile, WritersTakeTurns) {
  // Writers sharing layers.tmp without the lock truncate and move each other's file.
  std::vector<std::thread> writers;
  // Atomic because all eight threads may add to it.
  std::atomic<int> failed{0};
  for (int k = 0; k < 8; ++k)
    writers.emplace_back([&, k] {
      Timeline t = sample();
      t.layers[0].name = std::to_string(k);
      for (int i = 0; i < 25; ++i) {
        // An exception leaving a thread's function would end the whole process, so failures are
        // counted and checked after the join.
        try {
          save_timeline(file, t);
        } catch (const std::exception&) {
          ++failed;
        }
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(failed, 0);
  // Any of the 200 saves may have come last, so the name is left open. The silent load and both
  // layers show that the file is one whole save.
  EXPECT_EQ(load(false).layers.size(), 2u);
}

}  // namespace
}  // namespace larkspool
