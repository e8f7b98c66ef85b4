/*
 * Fills a real library with the rows tests start from, using prepared SQL, and reads values back
 * as text or numbers. The writers build on one another: a VOD row comes first, list_vod then gives
 * it a clip, a render row and a piece, and add_line passes its timed words on until they are
 * stored as JSON in a segment. New ids come from the connection's last insert, so each is read
 * before the next insert runs.
 */
#include "tests/support/library.h"

#include <filesystem>

#include "core/db/open.h"
#include "core/db/row.h"
#include "core/rows/chat.h"

namespace larkspool::testing {

namespace {
LibraryFolders folders_in(const TempDir& d) {
  LibraryFolders f{d / "data", d / "storage", d / "videos"};
  for (const auto& p : {f.data, f.storage, *f.videos}) std::filesystem::create_directories(p);
  return f;
}

// The larger of the stored counter and the highest clip id plus one: a counter of 7 gives 7 when
// the highest id is 4, and 10 when it is 9. The coalesce makes an empty table count as 0.
constexpr const char* next_clip_id = "(SELECT max(next, (SELECT coalesce(max(id), 0) + 1 FROM clips)) FROM clip_ids)";
}  // namespace

// Relies on the order of the members: `dir` is made first, then the folders in it, and the library
// is opened last.
TestLibrary::TestLibrary() : folders(folders_in(dir)), lib(open_library(folders)) {}

TestLibrary::TestLibrary(LibraryFolders in) : folders(std::move(in)), lib(open_library(folders)) {}

int64_t TestLibrary::add_vod(const VodSpec& spec) {
  // Made-up ids run "vod-1", "vod-2" and so on within one TestLibrary; an id given by the test
  // does not advance the counter.
  std::string platform_id = spec.platform_id.empty() ? "vod-" + std::to_string(++next_platform_id_) : spec.platform_id;
  lib.prepare(
         "INSERT INTO vods (id, platform, platform_id, url, title, channel, duration, status, added_at) "
         "VALUES (?1, 'twitch', ?2, 'https://example.com/v', ?3, ?4, ?5, 'queued', 1000)")
      .bind_all(spec.id, platform_id, spec.title, spec.channel, spec.duration)
      .run();
  return lib.last_insert_rowid();
}

int64_t TestLibrary::add_listed_vod(const VodSpec& spec, std::optional<int64_t> position) {
  int64_t vod = add_vod(spec);
  list_vod(vod, position);
  return vod;
}

int64_t TestLibrary::list_vod(int64_t vod, std::optional<int64_t> position) {
  // The row is selected from `vods`, so the VOD must exist: otherwise no clip is inserted and the
  // id read below is that of an earlier insert. Without a position the clip goes one below the
  // lowest: -1 in an empty library, -3 when the lowest is -2.
  lib.prepare(std::string("INSERT INTO clips (id, title, created_at, position, whole_of) SELECT ") + next_clip_id +
              ", title, 0, coalesce(?2, (SELECT coalesce(min(position), 0) - 1 FROM clips)), id "
              "FROM vods WHERE id = ?1")
      .bind_all(vod, position)
      .run();
  int64_t clip = lib.last_insert_rowid();
  lib.prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind(1, clip).run();
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, NULL)")
      .bind_all(clip, vod)
      .run();
  return clip;
}

// Throws, through one(), when the VOD has not been listed.
int64_t TestLibrary::whole_clip(int64_t vod) { return one("SELECT id FROM clips WHERE whole_of = ?1", vod); }

// Every such clip gets bar position 0, so several on one bar share it.
int64_t TestLibrary::add_bar_clip(int64_t owner) {
  lib.prepare(std::string("INSERT INTO clips (id, title, created_at, bar_of, bar_position) SELECT ") + next_clip_id +
              ", 'c', 0, ?1, 0")
      .bind(1, owner)
      .run();
  return lib.last_insert_rowid();
}

int64_t TestLibrary::add_stretch(int64_t vod, double start, std::optional<double> end, const std::string& status,
                                 std::optional<std::string> model, std::optional<double> reached,
                                 std::optional<std::string> error) {
  // The progress is 0.25 whatever the status.
  lib.prepare(
         "INSERT INTO stretches (vod_id, start, end, status, progress, reached, error, model) "
         "VALUES (?1, ?2, ?3, ?4, 0.25, ?5, ?6, ?7)")
      .bind_all(vod, start, end, status, reached, error, model)
      .run();
  return lib.last_insert_rowid();
}

int64_t TestLibrary::add_segment(int64_t vod, double start, double end, const std::string& text,
                                 const std::string& words_json, std::optional<std::string> speaker) {
  lib.prepare("INSERT INTO segments (vod_id, start, end, text, words, speaker) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(vod, start, end, text, words_json, speaker)
      .run();
  return lib.last_insert_rowid();
}

int64_t TestLibrary::add_timed_segment(int64_t vod, double start, double end, const std::string& text,
                                       const std::vector<Word>& words) {
  return add_segment(vod, start, end, text, write_words_json(words));
}

int64_t TestLibrary::add_line(int64_t vod, double start, double end, const std::string& text) {
  std::vector<std::string> pieces;
  for (size_t a = 0; a < text.size();) {
    size_t b = text.find(' ', a);
    if (b == std::string::npos) b = text.size();
    // Spaces in a row give no empty words, while the segment's text keeps them.
    if (b > a) pieces.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  // "a b" from 10 to 14 has a step of 2, so the words run 10 to 12 and 12 to 14.
  double step = pieces.empty() ? 0 : (end - start) / static_cast<double>(pieces.size());
  std::vector<Word> words;
  for (size_t i = 0; i < pieces.size(); ++i)
    words.push_back({pieces[i], start + step * static_cast<double>(i), start + step * static_cast<double>(i + 1)});
  return add_timed_segment(vod, start, end, text, words);
}

int64_t TestLibrary::add_chat(int64_t vod, double time, const std::string& author, const std::string& text,
                              std::optional<std::string> color) {
  // The text is stored twice, plain and as a single text part, so both columns agree.
  lib.prepare("INSERT INTO chat (vod_id, time, author, color, text, parts) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(vod, time, author, color, text, write_chat_parts({ChatText{text}}))
      .run();
  return lib.last_insert_rowid();
}

std::string TestLibrary::text_of(const std::string& sql, int64_t arg) {
  auto value = db::first_row(
      lib, sql, [](const db::Row& r) { return r.as_text(0); }, arg);
  // The outer optional is empty when there is no row, the inner one when the value is NULL.
  return value && *value ? **value : "NULL";
}

int64_t TestLibrary::one(const std::string& sql, std::optional<int64_t> arg) {
  auto st = lib.prepare(sql);
  if (arg) st.bind(1, *arg);
  if (!st.step()) throw Error("no row: " + sql);
  return db::Row(st).i64(0);
}

std::string TestLibrary::dump(const std::string& sql) {
  auto st = lib.prepare(sql);
  // Made once before the first step; it reads whichever row the statement stands on.
  db::Row row(st);
  std::string out;
  while (st.step()) {
    // The last value gets its bar too: a row of 1 and NULL becomes "1|~|".
    for (int c = 0; c < row.column_count(); ++c) out += row.as_text(c).value_or("~") + "|";
    out += "\n";
  }
  return out;
}

std::string stderr_of(const std::function<void()>& f) {
  ::testing::internal::CaptureStderr();
  // GoogleTest allows one capture of standard error at a time, so `f` must not start its own.
  f();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace larkspool::testing
