/*
 * Checks which VODs are read for a refresh of the annotations filter, and in what form. The test
 * fills a real library, sets the annotation columns with plain SQL, and compares the whole list of
 * rows, so a row too many or out of order fails it too. It then stores a value of the wrong type
 * and expects the read to throw.
 */
#include "core/annotations/filter_vods.h"

#include <gtest/gtest.h>

#include "tests/support/library.h"

namespace larkspool {
namespace {

TEST(FilterVods, ReadsTheVodsWithAWholeClip) {
  testing::TestLibrary t;
  const int64_t available = t.add_listed_vod({.platform_id = "a"}), none = t.add_listed_vod({.platform_id = "b"});
  const int64_t other = t.add_listed_vod({.platform_id = "c"}), unknown = t.add_listed_vod({.platform_id = "d"});
  // This VOD is not in the expected list below: without a whole clip it is left out.
  t.add_vod({.platform_id = "no-clip"});
  t.lib
      .prepare(
          "UPDATE vods SET annotations = 'available', annotations_version = 'v2', annotations_imported = 'v1' "
          "WHERE id = ?1")
      .bind(1, available)
      .run();
  t.lib.prepare("UPDATE vods SET annotations = 'none' WHERE id = ?1").bind(1, none).run();
  // The state is matched by exact case, so 'Available' reads as Unknown, just like a VOD whose
  // state was not set here.
  t.lib.prepare("UPDATE vods SET annotations = 'Available' WHERE id = ?1").bind(1, other).run();
  EXPECT_EQ(vods_for_filter_refresh(t.lib),
            (std::vector<FilterVod>{{available, "twitch", "a", AnnotationsState::Available, "v2", "v1"},
                                    {none, "twitch", "b", AnnotationsState::None, std::nullopt, std::nullopt},
                                    {other, "twitch", "c", AnnotationsState::Unknown, std::nullopt, std::nullopt},
                                    {unknown, "twitch", "d", AnnotationsState::Unknown, std::nullopt, std::nullopt}}));

  // A version that is not text (a TEXT column keeps a blob) ends the reading.
  t.lib.prepare("UPDATE vods SET annotations_version = X'01' WHERE id = ?1").bind(1, none).run();
  EXPECT_THROW(vods_for_filter_refresh(t.lib), Error);
}

}  // namespace
}  // namespace larkspool
