/*
 * Checks how VOD records are put together from rows and how single columns are written back. Most
 * tests plant rows, sometimes by direct SQL to get values the writers wouldn't store, and read
 * them with `get_vod` or a list call. The record's status, progress and coverage are worked out
 * from its stretches, whose JSON text has two readers that must agree. The rest covers file
 * places, entity tags, id ranges, batch deletes and the record's own JSON.
 */
#include "core/rows/vod_rows.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "core/paths/paths.h"
#include "core/rows/vod_json.h"
#include "core/rows/vod_tables.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::TestLibrary;

// One planted stretch. The default model counts as current, so a case is outdated only where it
// names another model or none.
struct S {
  double start;
  std::optional<double> end;
  const char* status;
  std::optional<std::string> model = "parakeet-tdt-0.6b-v3-int8wo";
  std::optional<double> reached = std::nullopt;
  std::optional<std::string> error = std::nullopt;
};

// The stretches to plant and the summary expected from them. `segments` says whether the VOD also
// gets a transcript line, without which old models don't make it outdated.
struct Case {
  const char* name;
  std::vector<S> stretches;
  bool segments;
  StretchStatus status;
  TranscribedState transcribed;
  // Counts unfinished stretches other than the current one: two errors give 1, a lone paused
  // stretch 0, and a lone "none" stretch 1, since it can't be current.
  uint64_t waiting;
  bool outdated;
  int current;  // index into stretches, -1 for none
};

TEST(VodRows, StretchSummaryThroughRows) {
  const std::string m = "parakeet-tdt-0.6b-v3-int8wo";
  // Gaps of 0.4 s at the ends or between done stretches still count as all transcribed, gaps of
  // 0.6 s don't. With no current stretch the status is done when all is covered and none
  // otherwise. A paused stretch counts as partly transcribed only once `reached` is past its
  // start: 20 from 0 does, 5 from 5 doesn't. Old work lying inside a queued stretch isn't
  // outdated, as it is about to be redone.
  std::vector<Case> cases = {
      {"done then queued",
       {{0, 100, "done"}, {100, 200, "queued"}},
       true,
       StretchStatus::Queued,
       TranscribedState::Some,
       0,
       false,
       1},
      {"0.4 gap is all", {{0.4, 199.6, "done"}}, true, StretchStatus::Done, TranscribedState::All, 0, false, -1},
      {"0.6 gap is some", {{0.6, 199.6, "done"}}, true, StretchStatus::None, TranscribedState::Some, 0, false, -1},
      {"two done 0.4 apart merge",
       {{0, 100, "done"}, {100.4, std::nullopt, "done"}},
       true,
       StretchStatus::Done,
       TranscribedState::All,
       0,
       false,
       -1},
      {"two done apart by 0.6",
       {{0, 100, "done"}, {100.6, std::nullopt, "done"}},
       true,
       StretchStatus::None,
       TranscribedState::Some,
       0,
       false,
       -1},
      {"later error is current",
       {{0, 10, "error", m, std::nullopt, std::string("first")},
        {10, 20, "error", m, std::nullopt, std::string("second")}},
       true,
       StretchStatus::Error,
       TranscribedState::None,
       1,
       false,
       1},
      {"ready beats an earlier paused",
       {{0, 10, "paused"}, {10, 20, "ready"}},
       true,
       StretchStatus::Ready,
       TranscribedState::None,
       1,
       false,
       1},
      {"transcribing beats queued",
       {{0, 10, "queued"}, {10, 20, "transcribing"}},
       true,
       StretchStatus::Transcribing,
       TranscribedState::None,
       1,
       false,
       1},
      {"none status is never current",
       {{0, 10, "none"}},
       true,
       StretchStatus::None,
       TranscribedState::None,
       1,
       false,
       -1},
      {"imported model is current",
       {{0, std::nullopt, "done", "imported"}},
       true,
       StretchStatus::Done,
       TranscribedState::All,
       0,
       false,
       -1},
      {"unknown model is outdated",
       {{0, std::nullopt, "done", "whisper-tiny"}},
       true,
       StretchStatus::Done,
       TranscribedState::All,
       0,
       true,
       -1},
      {"no model is outdated",
       {{0, 50, "done", std::nullopt}},
       true,
       StretchStatus::None,
       TranscribedState::Some,
       0,
       true,
       -1},
      {"unknown model without segments",
       {{0, 50, "done", "whisper-tiny"}},
       false,
       StretchStatus::None,
       TranscribedState::Some,
       0,
       false,
       -1},
      {"unknown model inside an open stretch",
       {{10, 50, "done", "whisper-tiny"}, {0, std::nullopt, "queued"}},
       true,
       StretchStatus::Queued,
       TranscribedState::Some,
       0,
       false,
       1},
      {"reached past start counts",
       {{0, 50, "paused", "whisper-tiny", 20.0}},
       true,
       StretchStatus::Paused,
       TranscribedState::Some,
       0,
       true,
       0},
      {"reached at start does not",
       {{5, 50, "paused", "whisper-tiny", 5.0}},
       true,
       StretchStatus::Paused,
       TranscribedState::None,
       0,
       false,
       0},
  };
  TestLibrary t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new VOD in the same library, so the rows of earlier cases are still there
    // and must not leak into this one.
    int64_t vod = t.add_vod();
    std::vector<int64_t> ids;
    for (const S& s : c.stretches)
      ids.push_back(t.add_stretch(vod, s.start, s.end, s.status, s.model, s.reached, s.error));
    if (c.segments) t.add_segment(vod, 0, 1, "hi");
    auto v = get_vod(t.lib, vod);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->status, c.status);
    EXPECT_EQ(v->transcribed, c.transcribed);
    EXPECT_EQ(v->waiting, c.waiting);
    EXPECT_EQ(v->outdated, c.outdated);
    // Without a current stretch there is no stored progress to show, so it is 1.0 for a finished
    // VOD and 0.0 for the rest.
    if (c.current < 0) {
      EXPECT_FALSE(v->stretch);
      EXPECT_FALSE(v->error);
      EXPECT_EQ(v->progress, c.status == StretchStatus::Done ? 1.0 : 0.0);
    } else {
      // Id, progress and error must all come from the same stretch. No case sets a progress; 0.25
      // is what `add_stretch` stores.
      EXPECT_EQ(v->stretch, ids[c.current]);
      EXPECT_EQ(v->progress, 0.25);
      EXPECT_EQ(v->error, c.stretches[c.current].error);
    }
  }
}

TEST(VodRows, UnknownDurationIsAllOnlyWithAnOpenEndedDoneStretch) {
  TestLibrary t;
  int64_t a = t.add_vod({.duration = std::nullopt});
  // With no known length, even an end at 1e9 seconds can't prove that the whole VOD is covered;
  // only a stretch with no end does.
  t.add_stretch(a, 0, 1e9, "done");
  int64_t b = t.add_vod({.duration = std::nullopt});
  t.add_stretch(b, 0, std::nullopt, "done");
  EXPECT_EQ(get_vod(t.lib, a)->transcribed, TranscribedState::Some);
  EXPECT_EQ(get_vod(t.lib, b)->transcribed, TranscribedState::All);
}

TEST(VodRows, LibraryOrderListsPositionsThenNewestUnlisted) {
  TestLibrary t;
  int64_t a = t.add_vod(), b = t.add_vod(), c = t.add_vod(), d = t.add_vod();
  t.list_vod(c, 0);
  t.list_vod(a, 1);
  auto vods = list_vod_rows(t.lib);
  std::vector<int64_t> ids;
  for (const auto& v : vods) ids.push_back(v.id);
  // c and a come by their positions, 0 and 1, not by id. The two without a clip follow, the later
  // added d before b.
  EXPECT_EQ(ids, (std::vector<int64_t>{c, a, d, b}));
  EXPECT_TRUE(vods[0].listed);
  EXPECT_FALSE(vods[2].listed);
}

TEST(VodRows, ColumnsReadIntoFlags) {
  TestLibrary t;
  const auto& second = t.folders.storage;
  struct C {
    std::optional<std::string> source, received, video, chat;
    bool received_flag, media, audio_only;
    std::optional<std::string> source_path;
    ChatState chat_state;
  };
  // Chat states match by exact case, and an unknown or missing one reads as pending, so "Done" is
  // pending. Extensions match in any case: "MP3" is audio only and "MP4" is media. A received
  // extension with a space or eleven letters is ignored, and the source path stays as stored.
  std::vector<C> cases = {
      {"/x/clip.MP3", std::nullopt, std::nullopt, "Done", false, false, true, "/x/clip.MP3", ChatState::Pending},
      {std::nullopt, std::nullopt, "webm", "done", false, true, false, std::nullopt, ChatState::Done},
      {std::nullopt, std::nullopt, "m4a", "queued", false, true, true, std::nullopt, ChatState::Pending},
      {std::nullopt, std::nullopt, "MP4", "failed", false, true, false, std::nullopt, ChatState::Failed},
      {"/x/own.mkv", "a b", std::nullopt, std::nullopt, false, false, false, "/x/own.mkv", ChatState::Pending},
      {"/x/own.mkv", "abcdefghijk", std::nullopt, "none", false, false, false, "/x/own.mkv", ChatState::None},
  };
  for (const C& c : cases) {
    int64_t id = t.add_vod();
    t.lib.prepare("UPDATE vods SET source_path = ?2, received_ext = ?3, video_ext = ?4, chat = ?5 WHERE id = ?1")
        .bind_all(id, c.source, c.received, c.video, c.chat)
        .run();
    auto v = get_vod(t.lib, id);
    EXPECT_EQ(std::tuple(v->received, v->media, v->audio_only, v->source_path, v->chat),
              std::tuple(c.received_flag, c.media, c.audio_only, c.source_path, c.chat_state))
        << id;
  }
  int64_t r = t.add_vod();
  // With a usable received extension, the library's own copy takes the place of the stored source
  // path. "WAV" is lower-cased in the file name, and the VOD is audio only though the stored path
  // ends in mkv.
  t.lib.prepare("UPDATE vods SET source_path = '/x/own.mkv', received_ext = 'WAV' WHERE id = ?1").bind(1, r).run();
  auto v = get_vod(t.lib, r);
  EXPECT_TRUE(v->received);
  EXPECT_EQ(v->source_path, path_text(received_file_path(second, r, "wav")));
  EXPECT_TRUE(v->audio_only);
}

// The sweep's light read gives each VOD's file and channel exactly as the full record does.
TEST(VodRows, FileFactsAgreeWithTheFullRecords) {
  // The cases cover a plain source path, a received file, a received extension that is refused,
  // and a VOD with no file, with the channel fields filled or left null.
  TestLibrary t;
  using O = std::optional<std::string>;
  struct C {
    O source, received, login, url;
  };
  for (const C& c : std::vector<C>{{"/x/clip.MP3", {}, {}, {}},
                                   {"/x/own.mkv", "WAV", "someone", "https://www.twitch.tv/someone"},
                                   {"/x/own.mkv", "a b", {}, "https://www.twitch.tv/x"},
                                   {{}, {}, "login", {}}}) {
    int64_t id = t.add_vod();
    t.lib
        .prepare(
            "UPDATE vods SET source_path = ?2, received_ext = ?3, channel_login = ?4, channel_url = ?5 WHERE id = ?1")
        .bind_all(id, c.source, c.received, c.login, c.url)
        .run();
  }
  std::vector<Vod> full = list_vod_rows(t.lib);
  // The full list comes in library order, newest first for unlisted VODs, while the facts come by
  // id. Sorting lets the loop compare the two by index.
  std::sort(full.begin(), full.end(), [](const Vod& a, const Vod& b) { return a.id < b.id; });
  std::vector<VodFileFacts> facts = list_vod_file_facts(t.lib);
  ASSERT_EQ(facts.size(), full.size());
  for (size_t i = 0; i < facts.size(); ++i) {
    const VodFileFacts& f = facts[i];
    const Vod& v = full[i];
    EXPECT_EQ(std::tie(f.id, f.platform, f.platform_id, f.source_path, f.channel_login, f.channel_url),
              std::tie(v.id, v.platform, v.platform_id, v.source_path, v.channel_login, v.channel_url))
        << v.id;
  }
  // Agreement alone would also hold if both reads were wrong, so the received file's path is
  // checked against the expected one. Index 1 is the second VOD added, as ids rise.
  EXPECT_EQ(facts[1].source_path, path_text(received_file_path(t.folders.storage, facts[1].id, "wav")));
}

TEST(VodRows, AnnotationsNewerComparesEntityTags) {
  TestLibrary t;
  int64_t id = t.add_vod();
  // Writes both tags and reads the VOD again, so each check below stands on its own, whatever the
  // one before it stored.
  auto set = [&](std::optional<std::string> found, std::optional<std::string> imported) {
    t.lib
        .prepare(
            "UPDATE vods SET annotations = 'available', annotations_version = ?2, annotations_imported = ?3 WHERE id = "
            "?1")
        .bind_all(id, found, imported)
        .run();
    return get_vod(t.lib, id);
  };
  // Tags are compared in their normal form, so a weak, quoted, upper-case tag equals the bare
  // lower-case one. With nothing imported there is nothing to be newer than.
  EXPECT_FALSE(set("W/\"ABC\"", "abc")->annotations_newer);
  EXPECT_TRUE(set("abd", "abc")->annotations_newer);
  EXPECT_FALSE(set("abd", std::nullopt)->annotations_newer);
  EXPECT_EQ(set("x", "x")->annotations, AnnotationsState::Available);
}

TEST(VodRows, StretchesTextThatDoesNotReadFails) {
  // Each stretch is a list of nine values: id, VOD id, start, end, status, progress, reached,
  // error and model. This one has eight; the next two have text after the end and a start given as
  // a string.
  EXPECT_THROW(read_stretches_json("[[1,2,0,null,\"done\",1,null,null]]"), JsonError);
  EXPECT_THROW(read_stretches_json("[[1,2,0,null,\"done\",1,null,null,null]] x"), JsonError);
  EXPECT_THROW(read_stretches_json("[[1,2,\"0\",null,\"done\",1,null,null,null]]"), JsonError);
  // White space is accepted, and the result is sorted by id, so 3 comes before 5. The capital in
  // "Done" makes that status an error.
  auto s = read_stretches_json(" [[5,2,0,null,\"Done\",1,null,null,null], [3,2,1.5,4,\"done\",1,2,\"e\",\"m\"]] ");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, 3);
  EXPECT_EQ(s[0].end, 4.0);
  EXPECT_EQ(s[0].model, "m");
  EXPECT_EQ(s[1].status, StretchStatus::Error);
  // The text has no place for audio, so the field stays empty on this way of reading.
  EXPECT_FALSE(s[1].audio);
}

TEST(VodRows, StretchesTextReadsAlikeOnEitherReader) {
  // SQLite writes the column without white space; one leading space sends the same text to
  // the strict reader, and both must read every value alike.
  const char* texts[] = {
      "[]",
      "[[1,2,0.0,2400.0,\"done\",1.0,null,null,\"parakeet-tdt-0.6b-v3-int8wo\"]]",
      "[[7,2,2400.3,null,\"error\",0.333333333333333,2410.3,\"It broke.\",null],"
      "[3,2,-0.0,1.0e+20,\"odd\",5,12345678901234567890,\"\",\"m\"]]",
      "[[4,2,1.5E-7,3,\"queued\",0,-2,\"say \\\"x\\\" \\u0001\",\"\xc3\x9cn\"],[2,2,1,2,\"ready\",0.5,null,null,null]]",
      "[[9223372036854775807,-9223372036854775808,1e308,null,\"paused\",0.5,null,null,null]]",
      // Escapes, raw UTF-8 and a surrogate pair in texts.
      "[[1,2,0.1,0.7,\"error\",0.123456789012345,1e-7,\"a \\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u0041\\u00e9\\u20AC"
      "\\u0000\\u007f\x7f.\",\"\xe2\x9c\x93 "
      "\xf0\x9f\x98\x80\"],[2,2,0,1,\"er\\u0072or\",1,null,\"\\ud83d\\ude00\",\"\\/\"]]",
      // Numbers about the edges of a short decimal: 15 and 16 digits, powers of ten to 22 and past.
      "[[1,2,1234567890.12345,1234567890.123456,\"done\",0.000001,9007199254740993.0,null,null],"
      "[3,2,1.5e22,1.5e-22,\"done\",2.5e23,2.5E-23,null,null],[4,2,-0.0,0.3,\"done\",3.0e+2,7.0E-3,null,null],"
      "[5,2,123456789012345e7,0.000000000000000000000001234,\"done\",1e022,1e-300,null,null]]",
  };
  // Turns a list into one text, so that a difference in any written field shows. The sign of the
  // start is added so that -0.0 can't pass for 0.0.
  auto written = [](const std::vector<Stretch>& list) {
    std::string out;
    for (const Stretch& s : list) out += write_json(stretch_json(s)) + (std::signbit(s.start) ? " -" : " +") + "\n";
    return out;
  };
  for (const char* text : texts) {
    auto fast = read_stretches_json(text);
    EXPECT_EQ(written(fast), written(read_stretches_json(std::string(" ") + text))) << text;
  }
  // Read one after another into the same records, each text reads as it reads alone.
  std::vector<Stretch> reused;
  // Records left from one text must not show through in the next. From the third text to the
  // fourth, the first record's model goes from "m" to null, and from the fourth to the fifth the
  // list shrinks from two records to one.
  for (const char* text : texts) {
    read_stretches_json_into(text, reused);
    EXPECT_EQ(written(reused), written(read_stretches_json(text))) << text;
  }
  auto two = read_stretches_json(texts[2]);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].id, 3);  // id order
  EXPECT_EQ(two[0].status, StretchStatus::Error);
  // Progress is taken as stored, with no limit at 1, and the unknown status "odd" becomes an
  // error.
  EXPECT_EQ(two[0].progress, 5.0);
  EXPECT_EQ(two[1].progress, 0.333333333333333);
  EXPECT_EQ(two[1].error, "It broke.");

  // What JSON does not allow fails, even where a number reader would take it.
  for (const char* bad :
       {"[[1,2,1.,null,\"done\",1,null,null,null]]", "[[1,2,01,null,\"done\",1,null,null,null]]",
        "[[1,2,-.5,null,\"done\",1,null,null,null]]", "[[1,2,inf,null,\"done\",1,null,null,null]]",
        "[[1,2,1e999,null,\"done\",1,null,null,null]]", "[[1.0,2,0,null,\"done\",1,null,null,null]]",
        "[[1,2,0,null,\"done\",1,null,null,null],]", "[[1,2,0,null,\"done\",1,null,null,null]",
        "[[1,2,0,null,\"done\",1,null,\"\\x\",null]]", "[[1,2,0,null,\"done\",1,null,\"\\ud800\",null]]",
        "[[1,2,0,null,\"done\",1,null,\"\\u12\",null]]", "[[1,2,0,null,\"done\",1,null,\"\x01\",null]]",
        "[[1,2,0,null,\"done\",1,null,\"\xc3\",null]]"})
    EXPECT_THROW(read_stretches_json(bad), JsonError) << bad;
}

TEST(VodRows, MediaTypesAndEntityTags) {
  EXPECT_EQ(media_type_of("A.MP4"), "video/mp4");
  EXPECT_EQ(media_type_of("/x/y.opus"), "audio/ogg");
  // A leading dot alone doesn't start an extension, and only the last extension counts, so
  // "archive.tar.gz" is looked up as gz and has no media type.
  for (const char* none : {".mp4", "mp4", "archive.tar.gz", "file.", ".."}) EXPECT_FALSE(media_type_of(none)) << none;
  EXPECT_TRUE(same_etag(" W/\"ABC\" ", "abc"));
  // A lower-case w/ before an unquoted word is not taken as the weak mark, so these two differ.
  EXPECT_FALSE(same_etag("w/x", "x"));
  EXPECT_EQ(normalize_etag("\"\"Ab\"\""), "ab");
  // A path's type by its text or as a path, by the last extension of its file name alone.
  const std::pair<const char*, std::optional<std::string_view>> names[] = {{"A.MP4", "video/mp4"},
                                                                           {"/x/y.opus", "audio/ogg"},
                                                                           {"a.b.WebM", "video/webm"},
                                                                           {"../a.wav", "audio/wav"},
                                                                           {"a..flac", "audio/flac"},
                                                                           {".mp4", {}},
                                                                           {"mp4", {}},
                                                                           {"d.mkv/", {}},
                                                                           {"d/.", {}},
                                                                           {"d/..", {}},
                                                                           {"/x.mp4/y", {}},
                                                                           {"x.mp\xc3\xa4", {}},
                                                                           {"x.\xff", {}},
                                                                           {"x/.mkv", {}},
                                                                           {"", {}}};
  for (const auto& [name, type] : names) {
    // The text version must agree with the path version on names where cutting at the last dot
    // goes wrong: "/x.mp4/y" has its dot in a folder, "d.mkv/" has no file name, and "x.\xff"
    // isn't valid UTF-8.
    EXPECT_EQ(media_type_of_name(name), type) << name;
    EXPECT_EQ(media_type_of(std::filesystem::path(name)), type) << name;
  }
  // Tags are the same when their normal forms are.
  const char* tags[] = {"",    "W/",       "W/\"",     "\"ab\"", " w/\"AB\" ", "W/\"\"aB\"\"",
                        "ab ", "\xc3\x89", "\xc3\xa9", "a\"b"};
  // Every pair is tried in both orders, and each tag against itself, so `same_etag` can't drift
  // from the normal form it stands for.
  for (const char* a : tags)
    for (const char* b : tags) EXPECT_EQ(same_etag(a, b), normalize_etag(a) == normalize_etag(b)) << a << " " << b;
}

TEST(VodRows, SingleColumnWriters) {
  TestLibrary t;
  int64_t id = t.add_vod();
  set_vod_note(t.lib, id, "nice");
  set_vod_thumb(t.lib, id, "thumbs/1.png");
  // Fills only what is still empty: this call stores the login and no URL, and the next one adds
  // the URL but leaves "login" in place.
  fill_channel_identity(t.lib, id, "login", std::nullopt);
  fill_channel_identity(t.lib, id, "other", "https://c");
  set_vod_chat_state(t.lib, id, ChatState::Failed, "boom");
  auto v = get_vod(t.lib, id);
  EXPECT_EQ(v->note, "nice");
  EXPECT_EQ(v->thumb, "thumbs/1.png");
  EXPECT_EQ(v->channel_login, "login");
  EXPECT_EQ(v->channel_url, "https://c");
  EXPECT_EQ(v->chat, ChatState::Failed);
  EXPECT_EQ(v->chat_error, "boom");
  // Pending is stored as null, not as a word, which is also how a VOD whose chat was never touched
  // reads.
  set_vod_chat_state(t.lib, id, ChatState::Pending, std::nullopt);
  set_vod_note(t.lib, id, std::nullopt);
  EXPECT_EQ(t.text_of("SELECT chat FROM vods WHERE id = ?1", id), "NULL");
  EXPECT_FALSE(get_vod(t.lib, id)->note);
}

TEST(VodRows, AudioFileIsRecordedOnlyAtItsPlace) {
  TestLibrary t;
  int64_t id = t.add_vod();
  auto work = work_folder(t.folders);
  std::filesystem::create_directories(work);
  t.lib.prepare("UPDATE vods SET source_path = '/x/own.mkv' WHERE id = ?1").bind(1, id).run();

  // The audio is the VOD's own source file here, so nothing is recorded and the column stays null.
  set_vod_audio_file(t.lib, id, "/x/own.mkv");
  EXPECT_EQ(t.text_of("SELECT audio_ext FROM vods WHERE id = ?1", id), "NULL");

  // A file outside the work folder is refused, and the message names the place where it should be,
  // with the extension it came with.
  std::string elsewhere = (t.dir / ("elsewhere/" + std::to_string(id) + ".wav")).string();
  try {
    set_vod_audio_file(t.lib, id, elsewhere);
    // `FAIL` records the failure and returns from the test, so a call that doesn't throw can't go
    // on to the steps below.
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), elsewhere + " isn't where the library keeps it (" +
                               path_text(work / (std::to_string(id) + ".wav")) + ")");
  }
  // The folder and name are right, but the row keeps the extension, so a file without one can't be
  // recorded.
  std::string bare = (work / std::to_string(id)).string();
  try {
    set_vod_audio_file(t.lib, id, bare);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), bare + " has no extension");
  }

  // An upper-case extension is recorded lower-cased and the file takes that name.
  auto upper = work / (std::to_string(id) + ".WAV");
  std::ofstream(upper) << "RIFF";
  set_vod_audio_file(t.lib, id, upper.string());
  auto lower = work / (std::to_string(id) + ".wav");
  EXPECT_EQ(t.text_of("SELECT audio_ext FROM vods WHERE id = ?1", id), "wav");
  // The full path can be read from the row as well, and must be the lower-case one, the same that
  // `vod_audio_path` gives.
  EXPECT_EQ(t.text_of("SELECT audio_path FROM vods WHERE id = ?1", id), lower.string());
  EXPECT_TRUE(std::filesystem::is_regular_file(lower));
  EXPECT_EQ(vod_audio_path(t.lib, id), lower.string());

  auto media = media_folder(t.folders);
  std::filesystem::create_directories(media);
  // No file is written at this path, so the flag comes from the row and not from a look at the
  // disk. Passing no path clears it again.
  set_vod_media_file(t.lib, id, (media / (std::to_string(id) + ".mp4")).string());
  EXPECT_TRUE(get_vod(t.lib, id)->media);
  set_vod_media_file(t.lib, id, std::nullopt);
  EXPECT_FALSE(get_vod(t.lib, id)->media);
}

// Whether a VOD's lines are its window's ids in the order of their lines: lines added in
// time order are; a line added before an earlier one, a line of another VOD among its ids,
// or a gap left by a removed line is not.
TEST(VodTables, ALinesWindowSaysWhetherItsIdsRunInLineOrder) {
  // Equal starts, such as the two lines at 5, still count as in order. A VOD with no lines does
  // not.
  struct Case {
    const char* name;
    std::vector<std::pair<char, double>> lines;  // VOD 'a' or 'b', start; added in this order
    bool remove_second;
    bool in_order;
  } cases[] = {
      {"in time order", {{'a', 0}, {'a', 5}, {'a', 5}, {'a', 9}}, false, true},
      {"one line", {{'a', 3}}, false, true},
      {"a later line added first", {{'a', 5}, {'a', 0}, {'a', 9}}, false, false},
      {"another VOD's line among its ids", {{'a', 0}, {'b', 0}, {'a', 5}}, false, false},
      {"a removed line's gap", {{'a', 0}, {'a', 5}, {'a', 9}}, true, false},
      {"no lines", {}, false, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own library, so no lines of an earlier case lie among the ids. Both VODs
    // exist even where only one has lines.
    TestLibrary t;
    int64_t a = t.add_vod(), b = t.add_vod();
    std::vector<int64_t> ids;
    for (auto [vod, start] : c.lines) ids.push_back(t.add_segment(vod == 'a' ? a : b, start, start + 1, "x"));
    // Removing the middle line keeps the starts in order but breaks the run of ids, which is
    // enough to say no.
    if (c.remove_second) t.lib.prepare("DELETE FROM segments WHERE id = ?1").bind(1, ids[1]).run();
    auto st = t.lib.prepare(vod_line_window_sql());
    VodLineWindow w = vod_line_window(st, a);
    EXPECT_EQ(w.in_line_order, c.in_order) << c.name;
    // The window's ids are the plain first and last id even when the lines are out of order, so
    // they are good as bounds but not as a count.
    EXPECT_EQ(w.ids, vod_row_id_range(t.lib, VodTable::Segments, a)) << c.name;
  }
}

TEST(VodTables, IdRangesBatchDeletesAndCounts) {
  TestLibrary t;
  int64_t a = t.add_vod(), b = t.add_vod(), empty = t.add_vod();
  int64_t first = t.add_segment(a, 0, 1, "x");
  for (int i = 1; i < 5; ++i) t.add_segment(a, i, i + 1, "x");
  int64_t last = t.add_segment(a, 9, 10, "x");
  t.add_segment(b, 0, 1, "y");
  EXPECT_EQ(vod_row_id_range(t.lib, VodTable::Segments, a), (std::pair<int64_t, int64_t>{first, last}));
  // A VOD without rows gives 1 to 0, a range whose first id is past its last, so a walk over it
  // takes no step.
  EXPECT_EQ(vod_row_id_range(t.lib, VodTable::Segments, empty), (std::pair<int64_t, int64_t>{1, 0}));
  EXPECT_EQ(vod_row_id_range(t.lib, VodTable::Chat, a), (std::pair<int64_t, int64_t>{1, 0}));
  // With no VOD named, the range spans every possible id and doesn't depend on what the table
  // holds.
  EXPECT_EQ(vod_row_id_range(t.lib, VodTable::Chat, std::nullopt),
            (std::pair<int64_t, int64_t>{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}));

  // a has six lines, so batches of 4 delete 4, then 2, then 0. A caller can repeat until it gets
  // 0, and b's line must survive.
  EXPECT_EQ(delete_vod_rows_batch(t.lib, VodTable::Segments, a, 4), 4);
  EXPECT_EQ(count_vod_rows(t.lib, VodTable::Segments, a), 2);
  EXPECT_EQ(delete_vod_rows_batch(t.lib, VodTable::Segments, a, 4), 2);
  EXPECT_EQ(delete_vod_rows_batch(t.lib, VodTable::Segments, a, 4), 0);
  EXPECT_EQ(count_vod_rows(t.lib, VodTable::Segments, b), 1);
  EXPECT_EQ(count_vod_rows(t.lib, VodTable::Chat, b), 0);
  // The index lost the deleted lines' words and keeps the others'.
  optimize_fts_table(t.lib, VodTable::Segments);
  EXPECT_EQ(t.one("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'x'"), 0);
  EXPECT_EQ(t.one("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH 'y'"), 1);
}

TEST(VodRows, RecordJsonKeepsFieldOrder) {
  TestLibrary t;
  int64_t id = t.add_vod({.title = "T", .duration = 12.0, .platform_id = "p1"});
  std::string j = write_json(write_vod(*get_vod(t.lib, id)));
  // The whole text is compared, so a field that is added, moved or renamed fails here. With no
  // stretches the status is "none" and the progress 0.0, and a missing value is written as null,
  // not left out.
  EXPECT_EQ(j, "{\"id\":" + std::to_string(id) +
                   ",\"platform\":\"twitch\",\"platform_id\":\"p1\",\"url\":\"https://example.com/v\",\"title\":\"T\","
                   "\"channel\":null,\"channel_login\":null,\"channel_url\":null,\"duration\":12.0,\"thumbnail\":null,"
                   "\"published\":null,\"started_at\":null,\"status\":\"none\",\"progress\":0.0,\"error\":null,"
                   "\"stretch\":null,\"transcribed\":\"none\",\"waiting\":0,\"added_at\":1000,\"note\":null,"
                   "\"thumb\":null,\"source_path\":null,\"received\":false,\"media\":false,\"audio_only\":false,"
                   "\"outdated\":false,\"chat\":\"pending\",\"chat_error\":null,\"listed\":false,"
                   "\"annotations\":\"unknown\",\"annotations_newer\":false,\"partial\":false}");
}

// The record is written into room made once for it: texts whose every byte is escaped, long
// ones among them, must fit that room and come out as the compact writer spells them.
TEST(VodRows, RecordJsonOfTextsThatAreAllEscapes) {
  Vod v;
  v.id = 7;
  // JSON spells this character as six bytes, so 5000 of them take 30000. The quotes in the note
  // take two bytes each, 6000 for the 3000.
  v.title = std::string(5000, '\x01');
  v.note = std::string(3000, '"') + "\\\n";
  v.url = "";
  v.channel = std::string(200, '\x7f') + "\xc3\xa9";
  // JSON can't hold an infinite number, so the duration must come out as null.
  v.duration = std::numeric_limits<double>::infinity();
  v.waiting = 3;
  v.stretch = 12;
  std::string text;
  // Two ways of writing the same record: straight into a text here, and through a JSON value
  // below. They must agree byte for byte, and the values are then read back to show that no text
  // was cut short.
  append_vod_json(text, v);
  const Json back = write_vod(v);
  EXPECT_EQ(text, write_json(back));
  EXPECT_EQ(back["title"].get<std::string>(), v.title);
  EXPECT_EQ(back["note"].get<std::string>(), *v.note);
  EXPECT_EQ(back["channel"].get<std::string>(), *v.channel);
  EXPECT_TRUE(back["duration"].is_null());
  EXPECT_EQ(back["waiting"].get<int64_t>(), 3);
}

}  // namespace
}  // namespace larkspool
