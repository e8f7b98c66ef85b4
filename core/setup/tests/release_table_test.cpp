/*
 * Checks that release_table_from_text lays a JSON text over the built-in release table, and that
 * it throws when the text has another shape.
 */
#include <gtest/gtest.h>

#include "core/setup/manifest.h"
#include "tests/support/errors.h"

namespace larkspool {
namespace {

using testing::thrown_by;

TEST(ReleaseTable, AFileReplacesWhatItNamesAndKeepsTheRest) {
  ReleaseManifest m = release_table_from_text(R"({
    "ffmpeg": {"url": "https://github.com/f.zip", "size": 12, "sha256": "ab", "kind": "zip"},
    "cpu_model": {"files": [{"name": "tokens.txt", "size": 3, "sha256": "cd"}], "download_bytes": 3},
    "gpu_addon": [{"title": "Add-on", "url": "https://github.com/a.tar.bz2", "size": 5, "sha256": "ef"}],
    "gpu_addon_bytes": 5
  })");
  const ReleaseManifest& built_in = release_manifest();
  EXPECT_EQ(m.ffmpeg.url, "https://github.com/f.zip");
  EXPECT_EQ(m.ffmpeg.size, 12u);
  EXPECT_EQ(m.ffmpeg.kind, ArchiveKind::zip);
  // The JSON gives ffmpeg a new kind but no inner, which stays built in: objects are merged field
  // by field.
  EXPECT_EQ(m.ffmpeg.inner, built_in.ffmpeg.inner);
  EXPECT_EQ(m.deno.url, built_in.deno.url);
  // Lists are replaced whole, so one file given leaves exactly one.
  ASSERT_EQ(m.cpu_model.files.size(), 1u);
  EXPECT_EQ(m.cpu_model.files[0].sha256, "cd");
  EXPECT_EQ(m.cpu_model.folder, built_in.cpu_model.folder);
  ASSERT_EQ(m.gpu_addon.size(), 1u);
  EXPECT_EQ(m.gpu_addon[0].size, 5u);
  EXPECT_EQ(m.gpu_model.files.size(), built_in.gpu_model.files.size());
}

TEST(ReleaseTable, RefusesOtherShapesAndUnknownFields) {
  // In turn: a list for the table, an unknown archive kind, a misspelt field, an unknown top-level
  // field, an object where a list belongs and a negative size.
  for (const char* text : {"[]", R"({"ffmpeg": {"kind": "rar"}})", R"({"ffmpeg": {"sise": 1}})", R"({"deno_url": "x"})",
                           R"({"gpu_addon": {}})", R"({"cpu_model": {"files": [{"size": -1}]}})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(thrown_by([&] { release_table_from_text(text); }).message().empty());
  }
}

}  // namespace
}  // namespace larkspool
