// A VOD's annotations state in the library: the offer read from it and the service's answer
// written to it.
#include <gtest/gtest.h>

#include "core/annotations/vod_state.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using VodAnnotations = testing::LibraryTest;

TEST_F(VodAnnotations, TheOfferComparesVersionsAndLooksForLocalLines) {
  // A local transcript needs both a line and a stretch whose model isn't "imported", so the cases
  // vary the two apart: "none" has a "small" stretch but no line, "equal once normalized" has a
  // line but only an imported stretch, and both expect false.
  struct Case {
    const char* name;
    std::optional<std::string> state, version, imported;
    std::optional<std::string> stretch_model;  // a stretch of that model ("-" none at all)
    bool lines;
    std::string offer;
  } cases[] = {
      {"never asked", std::nullopt, std::nullopt, std::nullopt, "-", false,
       R"({"available":"unknown","up_to_date":false,"local_transcript":false,"newer":false})"},
      {"another word", "maybe", std::nullopt, std::nullopt, "-", false,
       R"({"available":"unknown","up_to_date":false,"local_transcript":false,"newer":false})"},
      {"equal once normalized", "available", "W/\"ABC\"", "abc", "imported", true,
       R"({"available":"available","up_to_date":true,"local_transcript":false,"newer":false})"},
      {"current but transcribed here", "available", "abc", "abc", "small", true,
       R"({"available":"available","up_to_date":false,"local_transcript":true,"newer":false})"},
      {"a stretch without a model counts", "available", "abc", "abc", std::nullopt, true,
       R"({"available":"available","up_to_date":false,"local_transcript":true,"newer":false})"},
      {"no version known", "available", std::nullopt, "abc", "-", false,
       R"({"available":"available","up_to_date":false,"local_transcript":false,"newer":false})"},
      {"newer", "available", "abd", "abc", "-", false,
       R"({"available":"available","up_to_date":false,"local_transcript":false,"newer":true})"},
      {"none", "none", std::nullopt, std::nullopt, "small", false,
       R"({"available":"none","up_to_date":false,"local_transcript":false,"newer":false})"},
  };
  for (const auto& c : cases) {
    // A VOD of its own for each case keeps the lines and stretches of earlier cases out of its
    // offer.
    const int64_t v = add_vod();
    // The columns are set directly because set_vod_annotations writes only "available" or "none",
    // and could not store "maybe" or an imported version.
    lib.prepare("UPDATE vods SET annotations = ?2, annotations_version = ?3, annotations_imported = ?4 WHERE id = ?1")
        .bind_all(v, c.state, c.version, c.imported)
        .run();
    // Three cases: "-" adds no stretch, nullopt adds one whose model is NULL, and another word
    // adds one of that model.
    if (!c.stretch_model || *c.stretch_model != "-") add_stretch(v, 0, 10, "done", c.stretch_model);
    if (c.lines) add_line(v, 0, 1, "hello there");
    EXPECT_EQ(write_json(annotations_offer_json(annotations_state(lib, v))), c.offer) << c.name;
  }
}

TEST_F(VodAnnotations, AVodWithoutARowHasNoOffer) {
  // A VOD that is gone fails, unlike one never asked about, which gets an offer of "unknown".
  EXPECT_EQ(testing::error_of([&] { annotations_state(lib, 999); }), "That VOD is gone.");
}

TEST_F(VodAnnotations, TheServicesAnswerIsRecorded) {
  const int64_t v = add_vod();
  // NULL shows as "~", and each value is followed by a bar.
  auto row = [&] { return dump("SELECT annotations, annotations_version FROM vods WHERE id = " + std::to_string(v)); };
  set_vod_annotations(lib, v, {true, "\"v2\""});
  // The version is stored as received, quotes included; normalizing happens only when two versions
  // are compared.
  EXPECT_EQ(row(), "available|\"v2\"|\n");
  set_vod_annotations(lib, v, {true, std::nullopt});
  // An answer without a version clears the stored "v2", so an old version can't be taken for the
  // current one.
  EXPECT_EQ(row(), "available|~|\n");
  set_vod_annotations(lib, v, {false, std::nullopt});
  EXPECT_EQ(row(), "none|~|\n");
  set_vod_annotations(lib, 999, {true, "x"});  // no row: nothing, no error
  // The count shows that recording an answer for an unknown id did not insert a VOD.
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 1);
}

TEST_F(VodAnnotations, TheRefreshReadsTheListedVodsInIdOrder) {
  const int64_t a = add_listed_vod({.platform_id = "a"});
  // This VOD has no whole clip, so the list must leave it out although its id lies between the
  // other two.
  add_vod({.platform_id = "hidden"});
  const int64_t b = add_listed_vod({.platform_id = "b"});
  // Only b gets values; a keeps its NULL state, which must read as Unknown.
  lib.prepare("UPDATE vods SET annotations = 'none', annotations_imported = 'x' WHERE id = ?1").bind_all(b).run();
  auto rows = list_filter_vods(lib);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, a);
  EXPECT_EQ(rows[0].platform, "twitch");
  EXPECT_EQ(rows[0].platform_id, "a");
  EXPECT_EQ(rows[0].annotations, AnnotationsState::Unknown);
  EXPECT_EQ(rows[1].id, b);
  EXPECT_EQ(rows[1].annotations, AnnotationsState::None);
  // The imported version is read on its own, without a published version beside it.
  EXPECT_EQ(rows[1].imported, "x");
  EXPECT_EQ(rows[1].version, std::nullopt);
}

}  // namespace
}  // namespace larkspool
