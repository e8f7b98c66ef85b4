/*
 * Runs audit_library_files over a TestLibrary and checks two things together: what the database
 * rows say afterwards and which files lie on disk. A test plants files with touch, records paths
 * for them by SQL, then calls run, which hands back the audit's error text and whatever it
 * printed. In the expected results a set extension column goes with a file under its id-based
 * name, while a path with a NULL extension is one the audit did not place. Two hooks, rename and
 * sync, let a test make a move fail, pretend the folders are on different file systems, or look at
 * the state halfway through.
 */
#include "core/rows/audit.h"

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "core/db/open.h"
#include "core/db/row.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::stderr_of;
using testing::TestLibrary;

// The folder paths are default member initialisers that read folders, which works because the
// TestLibrary base is fully built before the members of this struct.
struct Audit : TestLibrary {
  fs::path work = work_folder(folders), media = media_folder(folders), received = received_folder(folders),
           clips = clips_folder(folders);
  Audit() {
    // Making the folders up front lets a test name a file that was never created and still have
    // its folder exist, so only the file is absent. folders.videos is an optional and must be set
    // here, since it is dereferenced.
    for (auto& d : {work, media, received, clips, *folders.videos}) fs::create_directories(d);
  }
  // Creates the parent folder too, so it also works for places outside the library such as
  // dir/user. The stream is a temporary, so the file is flushed and closed when the statement
  // ends, before the audit can look at it.
  static void touch(const fs::path& p, const std::string& content = "data") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // The SQL must use ?1 for the id, ?2 for a and ?3 for b, because the values are bound in that
  // order. An empty optional stores NULL.
  void set(const char* sql, int64_t id, std::optional<std::string> a, std::optional<std::string> b) {
    lib.prepare(sql).bind_all(id, a, b).run();
  }
  void set_audio(int64_t id, std::optional<std::string> path, std::optional<std::string> ext) {
    set("UPDATE vods SET audio_path = ?2, audio_ext = ?3 WHERE id = ?1", id, path, ext);
  }
  // Without coalesce a NULL in either column would turn the whole concatenation into NULL. With
  // it, a row that kept its path but has no extension reads as "NULL /some/path", so one string
  // checks both columns.
  std::string audio_of(int64_t id) {
    return text_of("SELECT coalesce(audio_ext, 'NULL') || ' ' || coalesce(audio_path, 'NULL') FROM vods WHERE id = ?1",
                   id);
  }
  // Runs the audit; answers its error text ("" for none) and what it printed.
  std::pair<std::string, std::string> run(const AuditHooks& hooks = {}) {
    // The error is caught inside the captured function, so stderr_of returns normally and the
    // printed text is kept even when the audit fails. Only Error is caught here; another exception
    // type would leave run.
    std::string error;
    std::string printed = stderr_of([&] {
      try {
        audit_library_files(lib, hooks);
      } catch (const Error& e) {
        error = e.message();
      }
    });
    return {error, printed};
  }
};

// Five records, out of place in different ways, go through one audit. For a VOD with id 1,
// work/talk.WAV should become work/1.wav, with "wav" in audio_ext and the new path in audio_path.
TEST(StorageAudit, MovesOldAbsolutePathsToTheirPlaces) {
  Audit t;
  // Inside the library under an old name with an upper-case extension.
  int64_t a = t.add_vod();
  t.touch(t.work / "talk.WAV", "a");
  // The extension is left NULL, so the audit has to take it from the file name and lower-case it:
  // ".WAV" is stored as "wav".
  t.set_audio(a, (t.work / "talk.WAV").string(), std::nullopt);
  // The library folder moved: the recorded path is gone, the same name waits in work.
  int64_t b = t.add_vod();
  t.touch(t.work / "old-b.m4a", "b");
  // Nothing exists at the recorded path, so only its last part, old-b.m4a, can lead to the file in
  // the work folder.
  t.set_audio(b, "/gone/library/work/old-b.m4a", "m4a");
  // The kept video, named by title in an old version.
  int64_t c = t.add_vod();
  t.touch(t.media / "movie.MKV", "c");
  t.set("UPDATE vods SET media_path = ?2, video_ext = ?3 WHERE id = ?1", c, (t.media / "movie.MKV").string(),
        std::nullopt);
  // A stretch's audio.
  int64_t s = t.add_stretch(c, 0, std::nullopt, "ready");
  // The expected name for a stretch's audio carries both ids: stretch 1 of VOD 3 gives 3.s1.opus.
  t.touch(t.work / "st.opus", "s");
  t.set("UPDATE stretches SET audio = ?2, audio_ext = ?3 WHERE id = ?1", s, (t.work / "st.opus").string(),
        std::nullopt);
  // Interrupted after the rename: the recorded file is gone, the target holds it.
  int64_t d = t.add_vod();
  t.touch(t.work / (std::to_string(d) + ".mp3"), "d");
  // The extension is NULL here as well, so ".mp3" of the vanished name is what leads to the
  // target. The audit must accept the file already there and only bring the row up to date.
  t.set_audio(d, (t.work / "was-here.mp3").string(), std::nullopt);
  // Settling leftovers go; a folder with that extension stays.
  t.touch(t.clips / "9.settling");
  // Made as a folder on purpose: the clean-up may remove files ending in .settling but must not
  // take a directory with that ending.
  fs::create_directories(t.work / "keep.settling");

  auto [error, printed] = t.run();
  EXPECT_EQ(error, "");
  EXPECT_EQ(printed, "");
  auto wa = t.work / (std::to_string(a) + ".wav");
  EXPECT_EQ(t.audio_of(a), "wav " + wa.string());
  EXPECT_TRUE(fs::is_regular_file(wa));
  // The old name must be gone too, which tells a move from a copy.
  EXPECT_FALSE(fs::exists(t.work / "talk.WAV"));
  EXPECT_EQ(t.audio_of(b), "m4a " + (t.work / (std::to_string(b) + ".m4a")).string());
  auto mc = t.media / (std::to_string(c) + ".mkv");
  EXPECT_TRUE(fs::is_regular_file(mc));
  EXPECT_EQ(t.text_of("SELECT video_ext || ' ' || media_path FROM vods WHERE id = ?1", c), "mkv " + mc.string());
  auto ws = t.work / (std::to_string(c) + ".s" + std::to_string(s) + ".opus");
  EXPECT_TRUE(fs::is_regular_file(ws));
  EXPECT_EQ(t.text_of("SELECT audio_ext || ' ' || audio FROM stretches WHERE id = ?1", s), "opus " + ws.string());
  EXPECT_EQ(t.audio_of(d), "mp3 " + (t.work / (std::to_string(d) + ".mp3")).string());
  EXPECT_FALSE(fs::exists(t.clips / "9.settling"));
  EXPECT_TRUE(fs::is_directory(t.work / "keep.settling"));

  // A second start finds everything placed and changes nothing.
  auto again = t.run();
  EXPECT_EQ(again.first, "");
  EXPECT_EQ(t.audio_of(a), "wav " + wa.string());
}

// Six audio records that get no new place. Depending on the record, the audit clears both columns,
// clears only the extension, or leaves the row untouched.
TEST(StorageAudit, ForgetsKeepsOrLeavesRecords) {
  Audit t;
  int64_t own = t.add_vod(), clean_null = t.add_vod(), unclean_null = t.add_vod(), no_ext = t.add_vod(),
          outside = t.add_vod(), gone_inside = t.add_vod();
  t.lib.prepare("UPDATE vods SET source_path = '/user/own.mkv' WHERE id = ?1").bind(1, own).run();
  // The audio path equals the VOD's source path, so the record names the source itself. Both audio
  // columns are cleared.
  t.set_audio(own, "/user/own.mkv", "mkv");
  t.set_audio(clean_null, std::nullopt, "wav");
  // An extension without a path is cleared when it is a plain one like "wav", but "w a v" stays as
  // it was.
  t.set_audio(unclean_null, std::nullopt, "w a v");
  t.touch(t.work / "noext");
  // The file exists, but its name gives no extension to build a target name from, so the record is
  // dropped.
  t.set_audio(no_ext, (t.work / "noext").string(), std::nullopt);
  t.touch(t.dir / "user" / "mine.wav");
  // This file lies outside the library's folders. The path is kept and the file stays put, but the
  // extension is cleared, since the file does not carry a library name.
  t.set_audio(outside, (t.dir / "user" / "mine.wav").string(), "wav");
  // Recorded inside the work folder, yet there is no such file there and none under the target
  // name, so nothing is left to point at and both columns become NULL.
  t.set_audio(gone_inside, (t.work / "vanished.wav").string(), "wav");

  EXPECT_EQ(t.run().first, "");
  EXPECT_EQ(t.audio_of(own), "NULL NULL");
  EXPECT_EQ(t.audio_of(clean_null), "NULL NULL");
  EXPECT_EQ(t.audio_of(unclean_null), "w a v NULL");
  EXPECT_EQ(t.audio_of(no_ext), "NULL NULL");
  EXPECT_EQ(t.audio_of(outside), "NULL " + (t.dir / "user" / "mine.wav").string());
  EXPECT_TRUE(fs::is_regular_file(t.dir / "user" / "mine.wav"));
  EXPECT_EQ(t.audio_of(gone_inside), "NULL NULL");
}

// Unlike an audio record, a render whose file cannot be found keeps its path and loses only its
// extension.
TEST(StorageAudit, RendersKeepTheirPathAndVideosFolderFilesGainALibraryName) {
  Audit t;
  int64_t vod = t.add_vod();
  int64_t whole = t.list_vod(vod, 0);
  // Makes a new clip for each render, so that file_of can find the one row by clip_id. An empty
  // make is stored as NULL.
  auto render = [&](std::optional<std::string> path, std::optional<std::string> ext, std::optional<int64_t> make) {
    int64_t clip = t.add_bar_clip(whole);
    t.lib.prepare("INSERT INTO renders (clip_id, file_path, file_ext, make) VALUES (?1, ?2, ?3, ?4)")
        .bind_all(clip, path, ext, make)
        .run();
    return clip;
  };
  auto file_of = [&](int64_t clip) {
    return t.text_of(
        "SELECT coalesce(file_ext, 'NULL') || ' ' || coalesce(file_path, 'NULL') FROM renders WHERE clip_id = ?1",
        clip);
  };
  fs::path kept = *t.folders.videos / "My clip.MP4";
  t.touch(kept, "render");
  int64_t in_videos = render(kept.string(), std::nullopt, 2);
  // Neither clips/oops nor clips/gone.mp4 is ever created, so these two rows cover a recorded name
  // without an extension and one with it, both lacking a file.
  int64_t no_ext = render((t.clips / "oops").string(), "mp4", std::nullopt);
  int64_t vanished = render((t.clips / "gone.mp4").string(), "mp4", std::nullopt);

  EXPECT_EQ(t.run().first, "");
  // The make number is part of the library name: clip 7 with make 2 gives clips/7-2.mp4, with
  // ".MP4" lower-cased.
  fs::path linked = t.clips / (std::to_string(in_videos) + "-2.mp4");
  EXPECT_EQ(file_of(in_videos), "mp4 " + linked.string());
  EXPECT_TRUE(fs::is_regular_file(linked));
  EXPECT_TRUE(fs::is_regular_file(kept));  // the user's file stays where it is
  // Both names must lead to one and the same file. A second copy of the content would pass the two
  // checks above but not this one.
  EXPECT_TRUE(fs::equivalent(kept, linked));
  EXPECT_EQ(file_of(no_ext), "NULL " + (t.clips / "oops").string());
  EXPECT_EQ(file_of(vanished), "NULL " + (t.clips / "gone.mp4").string());
}

TEST(StorageAudit, ReceivedFilesFoundByNameOrLeftAlone) {
  Audit t;
  int64_t moved_lib = t.add_vod(), users = t.add_vod();
  t.touch(t.received / "drop.mov", "r");
  // The recorded folder does not exist, so the file can only be found by its name, drop.mov, in
  // the present received folder.
  t.lib.prepare("UPDATE vods SET source_path = '/old/place/media/received/drop.mov' WHERE id = ?1")
      .bind(1, moved_lib)
      .run();
  t.touch(t.dir / "home" / "film.mov");
  t.lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1")
      .bind(1, users)
      .bind(2, (t.dir / "home" / "film.mov").string())
      .run();

  EXPECT_EQ(t.run().first, "");
  auto target = t.received / (std::to_string(moved_lib) + ".mov");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(t.text_of("SELECT received_ext || ' ' || source_path FROM vods WHERE id = ?1", moved_lib),
            "mov " + target.string());
  // The user's own file exists outside the received folder, so the row keeps its source path and
  // gets no received_ext. The coalesce is needed to read the path beside that NULL.
  EXPECT_EQ(t.text_of("SELECT coalesce(received_ext, 'NULL') || ' ' || source_path FROM vods WHERE id = ?1", users),
            "NULL " + (t.dir / "home" / "film.mov").string());
}

TEST(StorageAudit, ARowThatCannotMoveIsReportedAndTheOthersGoOn) {
  Audit t;
  int64_t stuck = t.add_vod(), fine = t.add_vod();
  t.touch(t.work / "stuck.wav");
  t.set_audio(stuck, (t.work / "stuck.wav").string(), std::nullopt);
  t.touch(t.work / "fine.wav");
  t.set_audio(fine, (t.work / "fine.wav").string(), std::nullopt);
  AuditHooks hooks;
  // The hook answers 0 for success or an errno value, not -1 as ::rename does. errno is read only
  // after the call has failed, when its value is meaningful.
  hooks.rename = [&](const fs::path& from, const fs::path& to) {
    if (from.filename() == "stuck.wav") return EACCES;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  auto [error, printed] = t.run(hooks);
  // The error text carries only the count; which record failed and why is printed to stderr, one
  // line for the one failure.
  EXPECT_EQ(error, "1 not moved, left for the next start");
  std::string prefix = "VOD " + std::to_string(stuck) + "'s audio: not moved to where it goes now: move ";
  EXPECT_TRUE(printed.starts_with(prefix)) << printed;
  EXPECT_NE(printed.find("Permission denied"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
  // The row still names the old file with a NULL extension, exactly as before the run, so the next
  // audit can try the same move again.
  EXPECT_EQ(t.audio_of(stuck), "NULL " + (t.work / "stuck.wav").string());
  EXPECT_EQ(t.audio_of(fine), "wav " + (t.work / (std::to_string(fine) + ".wav")).string());
}

// A library of many rows to fix is audited in one transaction: another connection, looking
// while the audit moves a file after the audio rows, sees none of their writes yet.
TEST(StorageAudit, ManyRowsAreWrittenInOneTransaction) {
  Audit t;
  std::vector<int64_t> audio;
  // One transaction for the setup spares a commit per row. It has to be committed before the audit
  // starts, otherwise the second connection could not see the 300 rows.
  in_transaction(t.lib, [&](Library&) {
    for (int i = 0; i < 300; ++i) {
      audio.push_back(t.add_vod());
      // An extension without a path needs only a database write and no file move, so the rename
      // hook is not called for these rows.
      t.set_audio(audio.back(), std::nullopt, "wav");
    }
  });
  int64_t video = t.add_vod();
  t.touch(t.media / "movie.MKV", "v");
  t.set("UPDATE vods SET media_path = ?2, video_ext = ?3 WHERE id = ?1", video, (t.media / "movie.MKV").string(),
        std::nullopt);
  Library other = open_reading_connection(t.folders);
  const std::string unwritten = "SELECT count(*) FROM vods WHERE audio_ext IS NOT NULL";
  std::optional<int64_t> seen_midway;
  AuditHooks hooks;
  hooks.rename = [&](const fs::path& from, const fs::path& to) {
    // Called for the only file that moves. Had the audio rows been committed one by one, the
    // second connection would count fewer than 300 here.
    seen_midway = db::first_row(other, unwritten, [](const db::Row& r) { return r.i64(0); });
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  auto [error, printed] = t.run(hooks);
  EXPECT_EQ(error, "");
  EXPECT_EQ(printed, "");
  // -1 would mean that the hook never ran, which keeps "not looked" apart from a real count of 0.
  EXPECT_EQ(seen_midway.value_or(-1), 300);
  EXPECT_EQ(t.one(unwritten), 0);
  for (int64_t v : audio) EXPECT_EQ(t.audio_of(v), "NULL NULL");
  auto moved = t.media / (std::to_string(video) + ".mkv");
  EXPECT_EQ(t.text_of("SELECT video_ext || ' ' || media_path FROM vods WHERE id = ?1", video), "mkv " + moved.string());
  EXPECT_FALSE(t.lib.in_transaction());
}

TEST(StorageAudit, AMoveAcrossFileSystemsCopiesThenRemoves) {
  Audit t;
  int64_t vod = t.add_vod();
  t.touch(t.media / "far.mp4", "moving across");
  t.set("UPDATE vods SET media_path = ?2, video_ext = ?3 WHERE id = ?1", vod, (t.media / "far.mp4").string(),
        std::nullopt);
  int calls = 0;
  AuditHooks hooks;
  // EXDEV is what rename reports when the two paths are on different file systems, so it pushes
  // the audit onto its copying path although both names share one folder.
  hooks.rename = [&](const fs::path&, const fs::path&) {
    ++calls;
    return EXDEV;
  };
  auto [error, printed] = t.run(hooks);
  EXPECT_EQ(error, "");
  EXPECT_EQ(printed, "");
  // The hook would refuse a second call too, so one call also shows that the finished copy gets
  // its final name without going through this hook.
  EXPECT_EQ(calls, 1);
  auto target = t.media / (std::to_string(vod) + ".mp4");
  EXPECT_EQ(read_file(target), "moving across");
  EXPECT_FALSE(fs::exists(t.media / "far.mp4"));
  // The copy is built under a .settling name; none may be left once it has its final name.
  EXPECT_FALSE(fs::exists(t.media / (std::to_string(vod) + ".settling")));
  EXPECT_EQ(t.text_of("SELECT video_ext || ' ' || media_path FROM vods WHERE id = ?1", vod), "mp4 " + target.string());
}

// Across file systems the source is removed only once the copy and the folder holding its
// final name have been synced; a copy that cannot be synced leaves everything as it was.
TEST(StorageAudit, AMoveAcrossFileSystemsSyncsTheCopyBeforeTheSourceGoes) {
  Audit t;
  int64_t vod = t.add_vod();
  const fs::path source = t.media / "far.mp4", target = t.media / (std::to_string(vod) + ".mp4");
  const fs::path settling = t.media / (std::to_string(vod) + ".settling");
  t.touch(source, "moving across");
  t.set("UPDATE vods SET media_path = ?2, video_ext = ?3 WHERE id = ?1", vod, source.string(), std::nullopt);
  std::vector<std::string> seen;  // each sync: what it synced, and whether the source was still there
  AuditHooks hooks;
  hooks.rename = [](const fs::path&, const fs::path&) { return EXDEV; };
  // Notes the state of the disk at the moment of each sync, since the order of the steps cannot be
  // told from the end result.
  hooks.sync = [&](const fs::path& p) {
    seen.push_back(p.filename().string() + (fs::exists(source) ? " with the source" : " without the source") +
                   (fs::exists(target) ? ", target there" : ", no target"));
    return 0;
  };
  auto [error, printed] = t.run(hooks);
  EXPECT_EQ(error, "");
  EXPECT_EQ(printed, "");
  // First the copy is synced under its settling name, then it is renamed, then the media folder is
  // synced so the new name is durable, and only then does the source go. At either sync the source
  // is still there, so an interruption does not lose the video.
  EXPECT_EQ(seen, (std::vector<std::string>{settling.filename().string() + " with the source, no target",
                                            "media with the source, target there"}));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(target), "moving across");

  // A copy that does not reach the disk is no move.
  int64_t other = t.add_vod();
  const fs::path second = t.media / "second.mp4";
  t.touch(second, "stays");
  t.set("UPDATE vods SET media_path = ?2, video_ext = ?3 WHERE id = ?1", other, second.string(), std::nullopt);
  // The rename hook still answers EXDEV, so the copy is made, but its first sync now fails. The
  // audit must then delete the settling file and leave both source and row alone.
  hooks.sync = [](const fs::path&) { return EIO; };
  std::tie(error, printed) = t.run(hooks);
  EXPECT_EQ(error, "1 not moved, left for the next start");
  EXPECT_NE(printed.find("sync "), std::string::npos) << printed;
  EXPECT_EQ(read_file(second), "stays");
  EXPECT_FALSE(fs::exists(t.media / (std::to_string(other) + ".mp4")));
  EXPECT_FALSE(fs::exists(t.media / (std::to_string(other) + ".settling")));
  EXPECT_EQ(t.text_of("SELECT media_path FROM vods WHERE id = ?1", other), second.string());
}

}  // namespace
}  // namespace larkspool
