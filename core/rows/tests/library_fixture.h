/*
 * Opens a library on folders inside a temp directory and plants rows in it with plain SQL. The
 * writers share the one open `lib`; where one returns an id, it is that of the row just inserted,
 * ready for the next writer: a VOD first, then its stretches, segments or clips.
 */
#pragma once
// A real library in a temp folder, with small writers for the rows the tests need.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/db/open.h"
#include "tests/support/temp_dir.h"

namespace larkspool::testing {

// The order of the members matters: `folders` is made from `dir` and `lib` is opened on `folders`.
// Destruction runs the other way, so `lib` goes before the directory under it.
struct TestLibrary {
  TempDir dir;
  LibraryFolders folders;
  Library lib;

  TestLibrary() : folders(make_folders(dir)), lib(open_library(folders)) {}

  static LibraryFolders make_folders(const TempDir& d) {
    LibraryFolders f{d / "data", d / "second", d / "videos"};
    std::filesystem::create_directories(f.data);
    std::filesystem::create_directories(f.second);
    return f;
  }

  int64_t add_vod(std::optional<double> duration = 200.0, std::string platform_id = "",
                  std::string title = "A stream") {
    static int n = 0;
    // The counter is shared by every TestLibrary in the process, so generated ids run on (v1, v2,
    // ...) from one test to the next. An id given by the caller doesn't advance it.
    if (platform_id.empty()) platform_id = "v" + std::to_string(++n);
    lib.prepare(
           "INSERT INTO vods (platform, platform_id, url, title, duration, status, added_at) "
           "VALUES ('twitch', ?1, 'https://example.com/v', ?2, ?3, 'queued', 1000)")
        .bind(1, platform_id)
        .bind(2, title)
        .bind(3, duration)
        .run();
    return lib.last_insert_rowid();
  }

  int64_t add_stretch(int64_t vod, double start, std::optional<double> end, std::string status,
                      std::optional<std::string> model = std::nullopt,
                      std::optional<double> reached = std::nullopt,
                      std::optional<std::string> error = std::nullopt) {
    // The values follow the column list, not the parameter list: `model` comes before `reached` in
    // the call but is bound last.
    lib.prepare(
           "INSERT INTO stretches (vod_id, start, end, status, progress, reached, error, model) "
           "VALUES (?1, ?2, ?3, ?4, 0.25, ?5, ?6, ?7)")
        .bind_all(vod, start, end, status, reached, error, model)
        .run();
    return lib.last_insert_rowid();
  }

  void add_segment(int64_t vod, double start, double end, std::string text,
                   std::string words = "[]", std::optional<std::string> speaker = std::nullopt) {
    lib.prepare("INSERT INTO segments (vod_id, start, end, text, words, speaker) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(vod, start, end, text, words, speaker)
        .run();
  }

  // A whole clip at `position`, so the VOD is listed.
  int64_t list_vod(int64_t vod, int64_t position) {
    // The id is the larger of `next` and one past the highest clip id: with `next` at 7 and a
    // highest id of 4 it is 7, with `next` at 3 it is 5.
    lib.prepare(
           "INSERT INTO clips (id, title, created_at, position, whole_of) "
           "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), 'w', 0, ?2, ?1")
        .bind(1, vod)
        .bind(2, position)
        .run();
    return lib.last_insert_rowid();
  }

  // A clip on the bar of clip `owner`.
  int64_t add_bar_clip(int64_t owner) {
    lib.prepare(
           "INSERT INTO clips (id, title, created_at, bar_of, bar_position) "
           "SELECT (SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), 'c', 0, ?1, 0")
        .bind(1, owner)
        .run();
    return lib.last_insert_rowid();
  }

  std::string text_of(const std::string& sql, int64_t id) {
    auto st = lib.prepare(sql);
    st.bind(1, id);
    // A missing row and a null value both read as "NULL", so a test can't tell them apart by this
    // alone.
    if (!st.step() || st.is_null(0)) return "NULL";
    return st.text(0);
  }
};

// Captures what a block writes on standard error.
inline std::string stderr_of(const std::function<void()>& f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace larkspool::testing
