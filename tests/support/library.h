#pragma once
// The one real-library fixture of the tests: a fresh temp folder with the data, storage and
// videos folders, the library opened in it with open_library (the real schema, migrations
// and pragmas), and small writers for the rows tests start from. Rows are written with real
// SQL through the Library.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/library.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/rows/words.h"
#include "tests/support/temp_dir.h"

namespace larkspool::testing {

// What a test VOD is made of; every field has a usable default.
struct VodSpec {
  std::optional<int64_t> id = std::nullopt;  // the next free id when none
  std::string title = "A stream";
  std::optional<double> duration = 200.0;  // seconds
  std::string platform_id = "";            // a fresh one when empty
  std::optional<std::string> channel = std::nullopt;
};

class TestLibrary {
public:
  TestLibrary();
  // The library in the given folders instead, as the GUI tests' seeding tool fills it.
  explicit TestLibrary(LibraryFolders in);

  TempDir dir;
  LibraryFolders folders;
  Library lib;

  // A row of `vods` (platform "twitch", status queued), not listed.
  int64_t add_vod(const VodSpec& spec = {});
  // A VOD listed in the library with its whole clip (list_vod).
  int64_t add_listed_vod(const VodSpec& spec = {}, std::optional<int64_t> position = std::nullopt);
  // The VOD's whole clip, titled like the VOD, with its render row and its one piece playing
  // the VOD from 0 to the open end, at `position` in the library (before all others when
  // none). Answers the clip's id.
  int64_t list_vod(int64_t vod, std::optional<int64_t> position = std::nullopt);
  // The whole clip of a VOD.
  int64_t whole_clip(int64_t vod);
  // A clip on the bar of clip `owner`, without pieces or render row.
  int64_t add_bar_clip(int64_t owner);

  int64_t add_stretch(int64_t vod, double start, std::optional<double> end, const std::string& status,
                      std::optional<std::string> model = std::nullopt, std::optional<double> reached = std::nullopt,
                      std::optional<std::string> error = std::nullopt);
  // A transcript segment with its words column as given.
  int64_t add_segment(int64_t vod, double start, double end, const std::string& text,
                      const std::string& words_json = "[]", std::optional<std::string> speaker = std::nullopt);
  int64_t add_timed_segment(int64_t vod, double start, double end, const std::string& text,
                            const std::vector<Word>& words);
  // A segment whose words (the text split at spaces) share its time evenly.
  int64_t add_line(int64_t vod, double start, double end, const std::string& text);
  // A chat line of plain text.
  int64_t add_chat(int64_t vod, double time, const std::string& author, const std::string& text,
                   std::optional<std::string> color = std::nullopt);

  // The first column of the query's first row (?1 bound to `arg`) as text; "NULL" for NULL
  // or no row.
  std::string text_of(const std::string& sql, int64_t arg);
  // The first column of the first row as an integer, with ?1 bound to `arg` when given.
  int64_t one(const std::string& sql, std::optional<int64_t> arg = std::nullopt);
  // Every row of the query: values joined by '|' (NULL as "~"), each row ended by a line feed.
  std::string dump(const std::string& sql);

private:
  int next_platform_id_ = 0;
};

// A TestLibrary as a GoogleTest fixture.
class LibraryTest : public ::testing::Test, public TestLibrary {};

// What a block writes on standard error.
std::string stderr_of(const std::function<void()>& f);

// The message of the Error the block throws; "(no error)" when it throws none.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

}  // namespace larkspool::testing
