// The bytes of `list_clips` and `list_marks` on a library seeded with every odd row the store
// can hold, against the answers kept beside this file: the listings are written straight from
// their rows, and this is what keeps that from changing a byte of what the page receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/desktop/commands/clips/clip_listing.h"
#include "apps/desktop/commands/clips/mark_commands.h"
#include "apps/desktop/tests/clips_fixture.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;

// Rows are written with plain SQL, past the commands, so forms such as cut-off JSON can be stored
// as they are. Each helper takes optionals where a column may be NULL.
struct ListingBytes : ClipsTest {
  void render(int64_t clip, const char* status, std::optional<std::string> ext, std::optional<int64_t> make,
              std::optional<std::string> encoding, std::optional<std::string> file_path = std::nullopt,
              std::optional<std::string> error = std::nullopt) {
    auto st = lib.prepare(
        "UPDATE renders SET status = ?2, file_ext = ?3, make = ?4, encoding = ?5, file_path = ?6, "
        "error = ?7 WHERE clip_id = ?1");
    st.bind(1, clip).bind(2, status);
    // A parameter that is not bound stays NULL in SQLite, so a missing optional also wipes what
    // the row held before. As this is an UPDATE, a clip without a renders row would stay without
    // one.
    if (ext) st.bind(3, *ext);
    if (make) st.bind(4, *make);
    if (encoding) st.bind(5, *encoding);
    if (file_path) st.bind(6, *file_path);
    if (error) st.bind(7, *error);
    st.run();
  }
  void thumb(int64_t clip) {
    fs::path t = larkspool::clip_thumb_path(folders.storage, clip);
    fs::create_directories(t.parent_path());
    // Three letters are enough for a file to be there; it is not a real picture.
    std::ofstream(t) << "png";
  }
  void mark(const std::string& kind, double at, std::optional<std::string> text, std::optional<double> end,
            std::optional<std::string> people, std::optional<std::string> note = std::nullopt,
            std::optional<std::string> icon = std::nullopt) {
    auto st = lib.prepare(
        "INSERT INTO marks (clip_id, vod_id, kind, at, text, end_at, category, note, source, people, icon, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0)");
    // Times are given in seconds and stored in flicks, the integer unit of the table.
    st.bind(1, owner).bind(2, vod).bind(3, kind).bind(4, larkspool::flicks_from_seconds(at));
    if (text) st.bind(5, *text);
    if (end) st.bind(6, larkspool::flicks_from_seconds(*end));
    // The category comes only together with a note. An empty note still counts as given, since the
    // optional holds a value.
    if (note) st.bind(7, "a category").bind(8, *note);
    // The source follows from the cast: a mark with people, even an empty or broken list, is an
    // import, and one without is the user's.
    st.bind(9, people ? "import" : "user");
    if (people) st.bind(10, *people);
    if (icon) st.bind(11, *icon);
    st.run();
  }
  // Flattens the batches into ids in queue order, so both the choice of clips and their order
  // become part of the compared text.
  std::string queued_pictures() {
    return state->jobs->clip_pictures.inspect([](const auto& s) {
      std::string out;
      for (const auto& batch : s.queue)
        for (const ClipPicture& p : batch) out += std::to_string(p.clip) + " ";
      return out;
    });
  }
};

std::string without(std::string text, const std::string& folder, const std::string& name) {
  // The search starts over from the front after each replacement, so `folder` must not be empty
  // and `name` must not contain it, or the loop would not end.
  for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), name);
  return text;
}

TEST_F(ListingBytes, AnswersKeepTheirBytes) {
  const std::string h264 = R"({"codec":"h264","quality":"standard"})";
  // Clips: every status, extension and encoding form, files of the videos folder and by name.
  int64_t plain = bar_clip(1, 2.5);
  render(plain, "ready", "mp4", 1, h264);
  // The same kind of row as the one before but with its picture on disk, so the two cover a
  // picture made and not made.
  int64_t pictured = bar_clip(3, 4);
  render(pictured, "ready", "mp4", 2, R"({"codec":"h265","quality":"high"})");
  thumb(pictured);
  int64_t sound = bar_clip(5, 6);
  render(sound, "ready", "m4a", 0, R"({"codec":"h264","quality":"proxy"})");
  int64_t wav = bar_clip(7, 8);
  render(wav, "ready", "WAV", 3, R"({"codec":"dnxhr","quality":"proxy"})");
  int64_t spaced = bar_clip(9, 10);
  // The same form of object with spaces and its keys the other way round: it must be parsed, as
  // matching the compact text would miss it.
  render(spaced, "ready", "mov", 1, R"({ "quality": "high", "codec": "prores" })");
  int64_t unknown = bar_clip(11, 12);
  // Valid JSON with a codec the other rows do not use, as opposed to the next row, whose JSON
  // stops after the colon.
  render(unknown, "ready", "mp4", 1, R"({"codec":"av1","quality":"high"})");
  int64_t broken = bar_clip(13, 14);
  render(broken, "error", std::nullopt, std::nullopt, "{\"codec\":", std::nullopt, "ffmpeg failed: \"x\"\n\t\x01");
  // Gets no render() call, so it is listed with the row bar_clip left it. Its end has many
  // decimals, which the length must carry.
  int64_t waiting = bar_clip(15, 16.123456789);
  int64_t cutting = bar_clip(17, 18);
  render(cutting, "cutting", "mp4", 1, h264);
  // From here the file is known only by its path, with no extension or make stored: first inside
  // the videos folder, then elsewhere with an upper-case extension, then with no extension at all.
  int64_t videos = bar_clip(19, 20);
  render(videos, "ready", std::nullopt, std::nullopt, h264, (folders.videos.value_or("/v") / "mine.mkv").string());
  int64_t named = bar_clip(21, 22);
  render(named, "ready", std::nullopt, std::nullopt, h264, "/elsewhere/old name.MP4");
  int64_t nameless = bar_clip(23, 24);
  render(nameless, "ready", std::nullopt, std::nullopt, std::nullopt, "/elsewhere/noext");
  int64_t hidden = bar_clip(25, 26);
  render(hidden, "ready", "mp4", 1, h264);
  lib.prepare("UPDATE clips SET shown = 0, revision = 7, title = ?2 WHERE id = ?1")
      .bind_all(hidden, std::string("Tab\there \"quoted\" \\ é — 🎬 \x7f"))
      .run();
  // Two pieces, struck ranges, a group first, and a clip placed before all others.
  int64_t two = bar_clip(30, 31);
  larkspool::insert_root_piece(lib, two, vod, larkspool::flicks_from_seconds(40), larkspool::flicks_from_seconds(42),
                               "", {});
  // The second piece is found by its start. The match is exact because the same function turned 40
  // seconds into the same integer of flicks both times.
  lib.prepare("UPDATE items SET position = 1 WHERE clip_id = ?1 AND start = ?2")
      .bind_all(two, larkspool::flicks_from_seconds(40))
      .run();
  render(two, "ready", "mp4", 1, h264);
  int64_t struck = bar_clip(50, 60);
  lib.prepare("UPDATE items SET struck = '[[1,2]]' WHERE clip_id = ?1").bind_all(struck).run();
  render(struck, "ready", "mp4", 1, h264);
  // A clip whose first root item is a group, not a piece: the piece at 70 to 75 seconds sits
  // inside the group, and a root piece with no end follows at position 1.
  int64_t grouped = add_bar_clip(owner);
  lib.prepare("INSERT INTO items (clip_id, position, kind, title) VALUES (?1, 0, 'group', 'G')")
      .bind_all(grouped)
      .run();
  // Must be read before the next INSERT, which would replace it with another row's id.
  int64_t group = lib.last_insert_rowid();
  lib.prepare(
         "INSERT INTO items (clip_id, parent, position, kind, vod_id, start, end) VALUES (?1, ?2, 0, 'piece', ?3, ?4, "
         "?5)")
      .bind_all(grouped, group, vod, larkspool::flicks_from_seconds(70), larkspool::flicks_from_seconds(75))
      .run();
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 1, 'piece', ?2, ?3, NULL)")
      .bind_all(grouped, vod, larkspool::flicks_from_seconds(5))
      .run();
  lib.prepare("INSERT INTO renders (clip_id, status) VALUES (?1, 'waiting')").bind_all(grouped).run();
  int64_t first = bar_clip(80, 90);
  render(first, "ready", "mp4", 1, h264);
  lib.prepare("UPDATE clips SET bar_position = -3 WHERE id = ?1").bind_all(first).run();
  bar_clip(91, 92);  // a clip of another VOD's bar is not listed
  lib.prepare("UPDATE clips SET bar_of = ?2 WHERE id = ?1")
      .bind_all(lib.last_insert_rowid(), whole_clip(add_listed_vod()))
      .run();
  int64_t open_end = bar_clip(95, 96);
  // Unlike the grouped clip, this one has no piece with an end, yet its render is ready.
  lib.prepare("UPDATE items SET end = NULL WHERE clip_id = ?1").bind_all(open_end).run();
  render(open_end, "ready", "mp4", 1, h264);
  // A picture that is a link to nothing does not count as made.
  int64_t linked = bar_clip(93, 94);
  render(linked, "ready", "mp4", 1, h264);
  // A check that follows links finds nothing here, while one that looks at the directory entry
  // would find a file.
  fs::create_symlink("/nonexistent", larkspool::clip_thumb_path(folders.storage, linked));

  // Marks: every cast form, texts that need escapes, open and closed ends, equal times.
  mark("highlight", 1, "Plain", std::nullopt, R"(["Ann","Bo"])");
  mark("chapter", 1, std::nullopt, 3, R"([])");
  mark("cut", 2.5, "Tab\t\"q\" \\ é 🎬 \x01", 2.75, R"([ "Ann" , "Bo" ])", "a note\nwith a line");
  mark("highlight", 2.5, "", std::nullopt, R"(["A\"b","\u00e9\n","é"])", std::nullopt, "star");
  // Valid JSON that is not a list of strings: here one element is a number, in the next row the
  // whole value is an object.
  mark("highlight", 4, "x", std::nullopt, R"(["Ann",1])");
  mark("highlight", 5, "x", std::nullopt, R"({"a":"b"})");
  // An array that is never closed, then one with text after its closing bracket.
  mark("highlight", 6, "x", std::nullopt, R"(["Ann")");
  mark("highlight", 7, "x", std::nullopt, R"(["Ann"] x)");
  // The surrogate pair d83c dfac is the single character U+1F3AC. The next row has a high
  // surrogate alone, which names no character.
  mark("highlight", 8, "x", std::nullopt, R"(["\ud83c\udfac"])");
  mark("highlight", 9, "x", std::nullopt, R"(["\ud800"])");
  // An escaped NUL is valid JSON, but code that treats the name as a C string would cut it after
  // the a.
  mark("highlight", 10, "x", std::nullopt, R"(["a\u0000b"])");
  // An ordinary literal, so the tab is a raw byte inside the JSON string, which JSON does not
  // allow.
  mark("highlight", 11, "x", std::nullopt, "[\"tab\tin\"]");
  mark("highlight", 12, "x", std::nullopt, R"(["",""])");
  // The odd billionth of a second is about 0.7 of a flick, at 705,600,000 to the second, so the
  // listed time is that of the stored integer, not of the number given here.
  mark("highlight", 13.000000001, "x", 1e6, std::nullopt, "", "");
  // Inserted last with the earliest time, so insertion order alone would list it in the wrong
  // place.
  mark("chapter", 0, "At the start", std::nullopt, R"(["Ann","Ann","Bo","Cy","Dee"])");

  std::string clips = cmd_list_clips(*state, vod).text;
  std::string marks = cmd_list_marks(*state, vod).text;
  // The folders' real paths are replaced by fixed words, since the kept answers cannot know where
  // this run has its folders.
  std::string actual =
      without("list_clips\n" + clips + "\nqueued pictures\n" + queued_pictures() + "\nlist_marks\n" + marks + "\n",
              larkspool::path_text(folders.storage), "{storage}");
  // Uses the same fallback as the row written above, so the path is found whether or not a videos
  // folder is set.
  actual = without(actual, larkspool::path_text(folders.videos.value_or("/v")), "{videos}");
  // Binary mode keeps line ends as they are. A file that cannot be opened reads as empty text, so
  // the comparison below fails and does not pass unnoticed.
  std::ifstream kept(LARKSPOOL_SOURCE_DIR "/apps/desktop/tests/listing_answers.txt", std::ios::binary);
  std::stringstream expected;
  expected << kept.rdbuf();
  if (actual != expected.str()) {
    // The new answers go to the build folder, where they can be compared with the kept ones and
    // copied over if the change is meant.
    std::ofstream(LARKSPOOL_BINARY_DIR "/listing_answers.txt", std::ios::binary) << actual;
    FAIL() << "the listings changed; they are in " LARKSPOOL_BINARY_DIR "/listing_answers.txt";
  }
  // An id with no VOD gives an empty list, not an error.
  EXPECT_EQ(cmd_list_clips(*state, 4242).text, "[]");
  EXPECT_EQ(cmd_list_marks(*state, 4242).text, "[]");
}

}  // namespace
}  // namespace larkspool::desktop::testing
