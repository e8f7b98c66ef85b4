/*
 * Opens a fresh library for each test and fills it by direct SQL, so rows can be set up without
 * the clip functions under test. SetUp has to run before any helper, as they all reach the library
 * through L(). add_vod writes the VOD, its whole clip, the render row and the open-ended piece,
 * each needing an id from an earlier insert. The remaining helpers read values back, and comparing
 * two dumps shows whether a refused change left anything behind.
 */
#pragma once
// A real library in a temp folder, with VOD rows and whole clips made by plain SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/db/library.h"
#include "core/db/open.h"
#include "core/flicks.h"
#include "tests/support/temp_dir.h"

namespace larkspool::clip_tests {

constexpr int64_t F = flicks_per_second;

class ClipStore : public ::testing::Test {
protected:
  testing::TempDir dir;
  // Empty until SetUp has made the folders. Declared after dir, so it is destroyed first, while
  // its folder still stands.
  std::optional<Library> lib;

  void SetUp() override {
    LibraryFolders f{dir / "data", dir / "second", dir / "videos"};
    for (auto& p : {f.data, f.second, *f.videos}) std::filesystem::create_directories(p);
    lib.emplace(open_library(f));
  }

  Library& L() { return *lib; }

  // A VOD row with its whole clip playing it from 0 to the open end.
  int64_t add_vod(const std::string& title, std::optional<double> duration = 60.0) {
    // Shared by all tests in the process, so every VOD gets its own platform_id even when titles
    // repeat.
    static int n = 0;
    L().prepare(
           "INSERT INTO vods (platform, platform_id, url, title, duration, status, added_at) "
           "VALUES ('local', ?1, 'file:///v', ?2, ?3, 'queued', 0)")
        .bind_all("id" + std::to_string(++n), title, duration)
        .run();
    // Read at once, because the next insert replaces the last row id.
    int64_t vod = L().last_insert_rowid();
    // The id is the larger of the stored next id and one past the highest clip id: with next at 7
    // and a highest id of 4, it is 7. The position goes one below the lowest, so the first clip
    // gets -1 and the second -2.
    L().prepare(
           "INSERT INTO clips (id, title, created_at, position, whole_of) VALUES "
           "((SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids), ?1, 0, "
           "(SELECT coalesce(min(position), 0) - 1 FROM clips), ?2)")
        .bind_all(title, vod)
        .run();
    int64_t clip = L().last_insert_rowid();
    L().prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind(1, clip).run();
    L().prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, NULL)")
        .bind_all(clip, vod)
        .run();
    return vod;
  }

  int64_t whole(int64_t vod) { return one("SELECT id FROM clips WHERE whole_of = ?1", vod); }
  int64_t revision(int64_t clip) { return one("SELECT revision FROM clips WHERE id = ?1", clip); }
  int64_t pieces_of(int64_t vod) { return one("SELECT pieces FROM vods WHERE id = ?1", vod); }

  // The query has to take one id as ?1 and yield a row; finding none fails the test.
  int64_t one(const std::string& sql, int64_t arg) {
    auto st = L().prepare(sql);
    st.bind(1, arg);
    EXPECT_TRUE(st.step()) << sql;
    return st.i64(0);
  }
  int64_t count(const std::string& sql) {
    auto st = L().prepare(sql);
    EXPECT_TRUE(st.step());
    return st.i64(0);
  }
  // A compact dump of the items and marks tables, for "nothing changed" checks.
  std::string dump() {
    std::string out;
    auto add = [&](const char* sql) {
      auto st = L().prepare(sql);
      while (st.step()) {
        // NULL is written as "~", so it can't pass for an empty text.
        for (int c = 0; c < st.column_count(); ++c) out += (st.is_null(c) ? "~" : st.text(c)) + "|";
        out += "\n";
      }
    };
    add("SELECT * FROM clips ORDER BY id");
    add("SELECT * FROM items ORDER BY id");
    add("SELECT * FROM marks ORDER BY id");
    add("SELECT id, pieces FROM vods ORDER BY id");
    return out;
  }
};

// Catches Error alone, so an exception of another type still fails the test. The fixed answer lets
// a missing error show up as a plain text mismatch.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

}  // namespace larkspool::clip_tests
