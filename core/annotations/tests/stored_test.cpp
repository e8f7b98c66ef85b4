// The stored annotations row: the JSON written, and reading it back by the records' rules.
#include <gtest/gtest.h>

#include "core/annotations/stored.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::error_of;

// Googletest builds a new fixture for each test and runs SetUp before its body, so a test starts
// with one listed VOD. Tests either go through the real writers and store_vod_annotations, or use
// put to plant raw text, then read the result back with answer or rows.
class Stored : public ::testing::Test, public testing::TestLibrary {
protected:
  // The query's rows, values joined by '|' (NULL as "~"), one a line.
  std::string rows(const std::string& sql) {
    // dump ends each value with a bar, the last one too; this drops the bar just before a newline,
    // so "~|9|" at a line's end becomes "~|9".
    std::string out = dump(sql), trimmed;
    for (size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == '|' && i + 1 < out.size() && out[i + 1] == '\n')) trimmed += out[i];
    return trimmed;
  }
  int64_t vod = 0;
  void SetUp() override { vod = add_listed_vod(); }
  // Writes the texts as given, without the writers, so a test can store JSON they would never
  // produce. A nullopt for povs or contexts stores NULL, the state of an old row, while the
  // default is an empty list.
  void put(const std::string& cast, const std::string& activity, std::optional<std::string> povs = "[]",
           std::optional<std::string> contexts = "[]") {
    lib.prepare(
           "INSERT OR REPLACE INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at, povs, "
           "contexts) VALUES (?1, ?2, ?3, NULL, 0, ?4, ?5)")
        .bind_all(vod, cast, activity, povs, contexts)
        .run();
  }
  // Goes through the loader and the JSON writer together; a VOD without a stored row gives the
  // word null.
  std::string answer() {
    auto a = load_vod_annotations(lib, vod);
    return a ? write_json(vod_annotations_json(*a)) : "null";
  }
};

TEST_F(Stored, WritersGiveCompactJsonInTheirKeyOrder) {
  // An empty alias list is still written, but an unset player, account or streamer leaves its key
  // out rather than giving null.
  EXPECT_EQ(write_cast_json({{"Ann", {}, "host", std::nullopt, std::nullopt, std::nullopt},
                             {"Bo", {"B"}, "guest", "bo", Account{"twitch", "bo_1"}, "bo-1"}}),
            "[{\"name\":\"Ann\",\"aliases\":[],\"role\":\"host\"},{\"name\":\"Bo\",\"aliases\":[\"B\"],\"role\":"
            "\"guest\",\"player\":\"bo\",\"account\":{\"platform\":\"twitch\",\"login\":\"bo_1\"},\"streamer\":"
            "\"bo-1\"}]");
  // Entries keep the order they were given in (12 before 1), whole seconds are written as 12.0,
  // and an infinite end becomes null because JSON has no number for it.
  EXPECT_EQ(write_activity_json({{12, 13.5, "game", std::nullopt}, {1, INFINITY, "talk", "x"}}),
            "[{\"start\":12.0,\"end\":13.5,\"kind\":\"game\"},{\"start\":1.0,\"end\":null,\"kind\":\"talk\",\"name\":"
            "\"x\"}]");
  EXPECT_EQ(write_povs_json({{"Cy", {"kick", "cy"}, {"kick", "abc"}, "2024-05-01T10:00:00Z", 60}}),
            "[{\"player\":\"Cy\",\"account\":{\"platform\":\"kick\",\"login\":\"cy\"},\"video\":{\"platform\":"
            "\"kick\",\"id\":\"abc\"},\"start\":\"2024-05-01T10:00:00Z\",\"duration\":60.0}]");
  EXPECT_EQ(write_contexts_json({"a", "é"}), "[\"a\",\"é\"]");
  // Keys are sorted by byte value at each depth, so "B" comes before "b" and the inner "a" before
  // "y"; a null value keeps its key.
  EXPECT_EQ(write_produced_json(parse_json("{\"z\": 1, \"b\": [{\"y\": 2, \"a\": null}], \"B\": \"é\"}").root),
            "{\"B\":\"é\",\"b\":[{\"a\":null,\"y\":2}],\"z\":1}");
}

TEST_F(Stored, AStoredRowReadsBackAsItWasWrittenAndAVodWithoutOneHasNone) {
  // The VOD itself exists here, so a missing annotations row is an empty result and not an error.
  EXPECT_FALSE(load_vod_annotations(lib, vod));
  std::vector<CastMember> cast = {{"Bo", {"B"}, "guest", "bo", Account{"youtube", "@bo"}, "bo-1"}};
  std::vector<Activity> activity = {{1, 2, "game", std::nullopt}};
  std::vector<Pov> povs = {{"Cy", {"kick", "cy"}, {"kick", "abc"}, "2024-05-01T10:00:00Z", 60}};
  store_vod_annotations(lib, vod, write_cast_json(cast), write_activity_json(activity), "{\"a\":1}", 5,
                        write_povs_json(povs), write_contexts_json({"ctx"}));
  // The second store must replace the whole row: its nullopt clears the produced text of the
  // first, and the time goes from 5 to 9.
  store_vod_annotations(lib, vod, write_cast_json(cast), write_activity_json(activity), std::nullopt, 9,
                        write_povs_json(povs), write_contexts_json({"ctx"}));
  EXPECT_EQ(rows("SELECT produced, imported_at FROM vod_annotations"), "~|9\n");
  // The answer holds neither produced nor imported_at, which is why those two are checked straight
  // from the table above.
  EXPECT_EQ(answer(), "{\"cast\":" + write_cast_json(cast) + ",\"activity\":" + write_activity_json(activity) +
                          ",\"povs\":" + write_povs_json(povs) + ",\"contexts\":[\"ctx\"]}");
}

TEST_F(Stored, LenientCastFieldsAreDroppedAndOldRowsHaveEmptyLists) {
  // The first member loses its blank player, its streamer "Ab" and its "local" account, and the
  // second its numeric player, yet both stay in the cast. " b-1 " is kept trimmed, and the third
  // member is given as an array read by position: name, aliases, role.
  put("[{\"name\":\"A\",\"role\":\"r\",\"player\":\"  \",\"streamer\":\"Ab\",\"account\":{\"platform\":\"local\","
      "\"login\":\"a\"}},{\"name\":\"B\",\"role\":\"r\",\"player\":5,\"streamer\":\" b-1 \"},[\"C\",[\"c\"],\"r\"]]",
      "[{\"start\":1,\"end\":2,\"kind\":\"k\",\"name\":null}]", std::nullopt, std::nullopt);
  EXPECT_EQ(answer(),
            "{\"cast\":[{\"name\":\"A\",\"aliases\":[],\"role\":\"r\"},{\"name\":\"B\",\"aliases\":[],\"role\":\"r\","
            "\"streamer\":\"b-1\"},{\"name\":\"C\",\"aliases\":[\"c\"],\"role\":\"r\"}],\"activity\":[{\"start\":1.0,"
            "\"end\":2.0,\"kind\":\"k\"}],\"povs\":[],\"contexts\":[]}");
}

TEST_F(Stored, AStoredTextThatDoesNotReadFailsTheWholeLoad) {
  // This pov is 105 bytes long and lacks only its duration. Behind the opening bracket its closing
  // brace falls on column 106, where the missing field is reported.
  const std::string pov =
      "{\"player\":\"p\",\"account\":{\"platform\":\"kick\",\"login\":\"l\"},\"video\":{"
      "\"platform\":\"kick\",\"id\":\"i\"},\"start\":\"s\"}";
  // The column is part of the contract: a missing field is reported at the closing brace of the
  // object lacking it, a duplicate at the end of the second key (column 19), and trailing text at
  // its first byte.
  struct Case {
    std::string cast, activity, povs, error;
  } cases[] = {
      {"[]", "[]", "[" + pov + "]", "missing field `duration` at line 1 column 106"},
      {"[]", "[]", "[{\"player\":\"p\",\"account\":{\"platform\":\"kick\"}}]",
       "missing field `login` at line 1 column 44"},
      {"[][]", "[]", "[]", "trailing characters at line 1 column 3"},
      {"[{\"name\":\"a\",\"name\":\"b\",\"role\":\"r\"}]", "[]", "[]", "duplicate field `name` at line 1 column 19"},
      {"[{\"name\":\"a\"}]", "[]", "[]", "missing field `role` at line 1 column 13"},
      {"[]", "[5]", "[]", "invalid type: integer `5`, expected struct Activity at line 1 column 2"},
  };
  for (const Case& c : cases) {
    // Each put replaces the row of the same VOD, so a case sees only its own texts.
    put(c.cast, c.activity, c.povs);
    EXPECT_EQ(error_of([&] { load_vod_annotations(lib, vod); }), c.error) << c.cast << c.povs;
  }
}

}  // namespace
}  // namespace larkspool
