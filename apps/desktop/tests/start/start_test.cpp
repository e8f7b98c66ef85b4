// Start-up's sweeps and repair, and the deletion of clips cut and never pasted.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/start/repair.h"
#include "apps/desktop/start/sweeps.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/leftovers.h"
#include "core/db/open.h"
#include "core/files.h"
#include "core/paths/paths.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using larkspool::Library;

void write(const fs::path& p, std::string_view bytes = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A bare test library, since sweep_at_start takes no application state. TestLibrary is a base and
// so is built before these members, which read its folders.
struct StartSweeps : ::testing::Test, larkspool::testing::TestLibrary {
  fs::path storage = folders.storage;
  fs::path received = storage / "media" / "received";
  fs::path incoming = received / "incoming";
};

TEST_F(StartSweeps, LeaveOnlyWhatTheLibraryStillUses) {
  int64_t vod = add_vod();
  write(received / "song.mp3");
  // The row's source_path is what keeps song.mp3; other.mp3 lies beside it, no row names it, and
  // it goes.
  lib.prepare("UPDATE vods SET source_path = ?1 WHERE id = ?2").bind_all((received / "song.mp3").string(), vod).run();
  std::string id = std::to_string(vod);

  for (auto p : {storage / "preview" / "a.png", storage / "embed" / "b.html", storage / "work" / "footage-12.part.mkv",
                 received / "abc.part", received / ".hidden", received / "other.mp3", incoming / ".dragndrop-1" / "f",
                 incoming / ".dragndrop-file", storage / "peaks" / (id + ".peaks"),
                 storage / "peaks" / ("+" + id + ".peaks"), storage / "peaks" / "05x.peaks",
                 storage / "peaks" / ".peaks", storage / "peaks" / "notes.txt", storage / "peaks" / "99999.peaks"})
    write(p);
  // Work files and peaks are swept as files, so these two folders stay. In incoming it is the
  // other way round: the folder .dragndrop-1 goes with what is in it, and the plain file
  // .dragndrop-file stays.
  fs::create_directories(storage / "work" / "footage-x");
  fs::create_directories(storage / "peaks" / "old");

  // A peaks file stays when its name reads as the id of a VOD in the library. For id 7 both
  // 7.peaks and +7.peaks do; 05x is not a number through to its end, and 99999 is no VOD here.
  sweep_at_start(lib);

  const std::vector<std::pair<fs::path, bool>> expected = {
      {storage / "preview", false},
      {storage / "embed", false},
      {storage / "work" / "footage-12.part.mkv", false},
      {storage / "work" / "footage-x", true},
      {received / "abc.part", false},
      {received / ".hidden", true},
      {received / "song.mp3", true},
      {received / "other.mp3", false},
      {incoming / ".dragndrop-1", false},
      {incoming / ".dragndrop-file", true},
      {storage / "peaks" / (id + ".peaks"), true},
      {storage / "peaks" / ("+" + id + ".peaks"), true},
      {storage / "peaks" / "05x.peaks", false},
      {storage / "peaks" / ".peaks", false},
      {storage / "peaks" / "notes.txt", false},
      {storage / "peaks" / "99999.peaks", false},
      {storage / "peaks" / "old", true},
  };
  for (const auto& [path, kept] : expected) EXPECT_EQ(fs::exists(path), kept) << path;
}

// Cuts and renders a stopped run left half done, with or without a run's token, whether or
// not their clip is still there; the renders themselves and anything else stay.
TEST_F(StartSweeps, TheClipsFolderLosesTheWorkFilesOfCutsAndRenders) {
  fs::path clips = larkspool::clips_folder(storage);
  const std::vector<std::pair<std::string, bool>> names = {
      {".14-1.mp4.part", false},
      {".14-1.mp4.chapters", false},
      {".14-1.mp4.graph", false},
      {".14-2.m4a.0123456789abcdef0123456789abcdef.part", false},
      {".14-2.m4a.0123456789abcdef0123456789abcdef.chapters", false},
      {".99999-3.mov.00ff.graph", false},
      {".14-3.mp4.0123456789abcdef0123456789abcdef.run", false},
      {".14-3.mp4.00ff.list", false},
      {".14-3.mp4.run.txt", true},
      {".7.wav.part", false},
      {"14-1.mp4", true},
      {"14-1.mp4.part", true},
      {".14-1.mp4", true},
      {".notes.part", true},
      {".14-x.mp4.part", true},
      {".14-1.mp4.Token.part", true},
      {".14-1.mp4.graph.txt", true},
      {".part", true},
  };
  // A work file's name is a dot, the clip's number, the render's extension, perhaps a run's token,
  // and a work ending. So .99999-3.mov.00ff.graph goes, while .14-1.mp4.Token.part stays for its
  // token, .14-1.mp4.graph.txt for its ending and 14-1.mp4.part for the missing dot.
  for (const auto& [name, kept] : names) write(clips / name);
  write(clips / "14" / ".14-1.mp4.part");  // a clip's own folder holds handed-out copies only
  // The name fits a work file, but only files are removed.
  fs::create_directories(clips / ".15-1.mp4.part");

  sweep_at_start(lib);

  for (const auto& [name, kept] : names) EXPECT_EQ(fs::exists(clips / name), kept) << name;
  EXPECT_TRUE(fs::exists(clips / "14" / ".14-1.mp4.part"));
  EXPECT_TRUE(fs::is_directory(clips / ".15-1.mp4.part"));
}

TEST_F(StartSweeps, WithoutTheRowsOnlyPartialFilesGo) {
  write(received / "abc.part");
  write(received / "song.mp3");
  lib.exec("ALTER TABLE vods RENAME TO vods_gone");  // the VOD list cannot be read any more
  // Without the source paths song.mp3 can't be told from a file no VOD uses, so it has to stay. A
  // .part file is known by its name alone and goes all the same.
  sweep_at_start(lib);
  EXPECT_FALSE(fs::exists(received / "abc.part"));
  EXPECT_TRUE(fs::exists(received / "song.mp3"));
}

TEST_F(StartSweeps, AMissingChannelLoginComesFromAMatchingInfoFileOnly) {
  int64_t same = add_vod({.platform_id = "v1"}), other = add_vod({.platform_id = "v2"});
  auto info = [&](int64_t vod, const std::string& platform_id) {
    write(larkspool::info_json_path(storage, vod),
          R"({"extractor_key":"TwitchVod","id":")" + platform_id +
              R"(","webpage_url":"https://www.twitch.tv/videos/1","title":"t","uploader_id":"alice",)"
              R"("uploader_url":"https://www.twitch.tv/alice"})");
  };
  // Both info files name alice; they differ in the id. The first matches its row's platform_id,
  // the second describes another video and must not lend its uploader to v2.
  info(same, "v1");
  info(other, "elsewhere");
  sweep_at_start(lib);
  EXPECT_EQ(text_of("SELECT channel_login FROM vods WHERE id = ?1", same), "alice");
  EXPECT_EQ(text_of("SELECT channel_login FROM vods WHERE id = ?1", other), "NULL");
}

// An application state over a test library, with no threads behind it.
struct StartRepair : testing::AppStateTest {
  // The bar clips made below are cut from this VOD and belong to its whole clip, so vod has to be
  // initialised before owner.
  int64_t vod = add_listed_vod();
  int64_t owner = whole_clip(vod);
  // Filled by the lane's thread while the test's thread reads it, so both go through cut_mutex.
  std::vector<int64_t> cut_order;
  std::mutex cut_mutex;

  std::thread clip_lane;

  // The list of leftovers is reached without the state, so entries of an earlier test could still
  // be in it.
  StartRepair() { larkspool::leftovers().lock()->entries.clear(); }
  // The lane waits on the state's lanes: it is stopped and joined before they go.
  ~StartRepair() {
    // Tests that never took the lane have no thread to join. For the others the order matters:
    // stop lets the lane's loop end, and join would wait for good without it. A std::thread
    // destroyed while joinable ends the program.
    if (!clip_lane.joinable()) return;
    state->jobs->clips.stop();
    clip_lane.join();
  }

  // Takes the clip lane first, so what its start queues is seen as the lane runs it.
  void record_clip_lane() {
    // The job only notes the id. Nothing is cut and no status is written, so the statuses the
    // tests read are those the sweep left.
    clip_lane = state->jobs->clips.start(
        std::string(lane_row("clips").name), [] {},
        [this](int64_t id, const larkspool::CancelFlag&) {
          std::lock_guard held(cut_mutex);
          cut_order.push_back(id);
        });
  }
  // Hands out a copy made under the lock, so the caller can compare it while the lane goes on.
  std::vector<int64_t> cut_so_far() {
    std::lock_guard held(cut_mutex);
    return cut_order;
  }

  // A clip under owner with one piece, 0 to 100 of vod. With a status it gets a renders row, and
  // nullopt leaves the row out; the file is written either way. A handed_out above 0 makes the
  // file outlive its clip.
  int64_t bar_clip(bool shown, std::optional<std::string> status = "ready", int64_t handed_out = 0) {
    int64_t clip = add_bar_clip(owner);
    lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, 0, 100)")
        .bind_all(clip, vod)
        .run();
    lib.prepare("UPDATE clips SET shown = ?2 WHERE id = ?1").bind_all(clip, shown).run();
    if (status)
      lib.prepare("INSERT INTO renders (clip_id, status, file_ext, make, handed_out) VALUES (?1, ?2, 'mp4', 0, ?3)")
          .bind_all(clip, *status, handed_out)
          .run();
    write(render(clip), "render");
    return clip;
  }
  fs::path render(int64_t clip) { return larkspool::clip_file_path(folders.storage, clip, "mp4"); }
  int64_t clips_with_id(int64_t clip) { return one("SELECT count(*) FROM clips WHERE id = ?1", clip); }
};

TEST_F(StartRepair, HiddenBarClipsGoAndOnlyRendersNeverHandedOutGoWithThem) {
  // Three cases: hidden and handed out loses its row and keeps its file, hidden and never handed
  // out loses both, and shown keeps its row.
  int64_t kept_file = bar_clip(false, "ready", 2), gone_file = bar_clip(false), shown = bar_clip(true);
  sweep_leftovers(*state);
  EXPECT_EQ(clips_with_id(kept_file), 0);
  EXPECT_TRUE(fs::exists(render(kept_file)));
  EXPECT_EQ(clips_with_id(gone_file), 0);
  EXPECT_FALSE(fs::exists(render(gone_file)));
  EXPECT_EQ(clips_with_id(shown), 1);
}

TEST_F(StartRepair, InterruptedCutsWaitAgainAndBarClipsToCutAreQueuedInIdOrder) {
  record_clip_lane();
  std::vector<int64_t> made;
  for (int i = 0; i < 3; ++i) made.push_back(bar_clip(true, "waiting"));
  // Made after the three waiting ones, so it has the highest id and belongs last in the queue,
  // although its status was different.
  int64_t cutting = bar_clip(true, "cutting");
  // A clip of the library (it has a position) left cutting by a crash.
  int64_t listed = whole_clip(add_listed_vod());
  lib.prepare("UPDATE renders SET status = 'cutting' WHERE clip_id = ?1").bind_all(listed).run();

  sweep_leftovers(*state);
  // The lane takes one thread. This second start gives back an empty one, so the queued ids run in
  // the recorder above.
  EXPECT_FALSE(start_clip_lane(*state, lane_row("clips").name).joinable());  // started above
  EXPECT_EQ(text_of("SELECT status FROM renders WHERE clip_id = ?1", listed), "waiting");
  // A bar clip's cut a crash cut short waits again too, so the page shows it waiting.
  EXPECT_EQ(text_of("SELECT status FROM renders WHERE clip_id = ?1", cutting), "waiting");
  made.push_back(cutting);
  // The lane runs on its own thread, so this polls for at most 2000 times 10 ms, 20 seconds, and
  // leaves a shortfall to the comparison. The library's clip is not in made: its status goes back
  // to waiting, but the sweep doesn't queue it.
  for (int i = 0; i < 2000 && cut_so_far().size() < made.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(cut_so_far(), made);
}

TEST_F(StartRepair, ListedLeftoversOutsideTheClipsFolderAreDroppedAndTwinsListedOnce) {
  fs::path file = folders.storage / "leftovers.json";
  fs::path outside = folders.storage / "videos" / "keep.mp4";
  write(outside);
  auto entry = [](const fs::path& p) { return R"({"path":")" + p.string() + R"(","size":1,"modified":null})"; };
  std::string only_outside = "[" + entry(outside) + "]";
  write(file, only_outside);
  // Being listed is not enough to be deleted: the path lies outside the clips folder, so the entry
  // is dropped and the file stays.
  sweep_leftovers(*state);
  EXPECT_EQ(larkspool::read_file(file), only_outside);  // an empty list leaves the file alone
  EXPECT_TRUE(fs::exists(outside));

  // A file in the clips folder that still resists (a folder) is listed once and saved alone.
  fs::path resisting = folders.storage / "clips" / "9" / "old.mp4";
  fs::create_directories(resisting);
  auto l = larkspool::leftover_of(resisting);
  // Three entries go in, the one outside and the same one twice; a single entry must come out.
  std::vector<larkspool::Leftover> listed{{outside, 1, std::nullopt}, *l, *l};
  write(file, larkspool::write_json(larkspool::leftovers_json(listed)));
  // Empties the list in memory, so that what the next sweep works on comes from the file just
  // written.
  larkspool::leftovers().lock()->entries.clear();
  sweep_leftovers(*state);
  EXPECT_EQ(larkspool::parse_leftovers(larkspool::read_file(file)), std::vector<larkspool::Leftover>{*l});

  // Paths that only look as if they were inside: through "..", and through a link out of it.
  fs::create_directories(folders.storage / "clips");
  // Both paths begin with the clips folder as text but lead to videos/keep.mp4 once the dots and
  // the link are resolved, so comparing the text alone would delete it.
  fs::create_directory_symlink(folders.storage / "videos", folders.storage / "clips" / "link");
  for (const fs::path& sneaky :
       {folders.storage / "clips" / ".." / "videos" / "keep.mp4", folders.storage / "clips" / "link" / "keep.mp4"}) {
    // leftover_of describes the file as it is now, so a wrong size or time can't be what spares
    // it.
    std::vector<larkspool::Leftover> one{*larkspool::leftover_of(sneaky)};
    write(file, larkspool::write_json(larkspool::leftovers_json(one)));
    larkspool::leftovers().lock()->entries.clear();
    sweep_leftovers(*state);
    EXPECT_TRUE(fs::exists(outside)) << sneaky;
    EXPECT_TRUE(larkspool::leftovers().lock()->entries.empty()) << sneaky;
  }
}

TEST_F(StartRepair, PicturesOfClipsThatAreGoneAreRemoved) {
  int64_t clip = bar_clip(true);
  fs::path pictures = folders.storage / "clip-thumbs";
  for (auto name :
       {std::to_string(clip) + ".png", std::string("77777.png"), std::string("x.png"), std::string("notes.txt")})
    write(pictures / name);
  fs::create_directories(pictures / "folder");
  sweep_leftovers(*state);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(pictures)) left.insert(e.path().filename().string());
  // Only a picture named after a clip that still exists stays. 77777.png has no clip, x.png has no
  // number and notes.txt is no picture; the folder stays because it is not a file.
  EXPECT_EQ(left, (std::set<std::string>{std::to_string(clip) + ".png", "folder"}));
}

TEST_F(StartRepair, CutClipsNotShownAgainAreDeletedWithTheirFilesAndAnnounced) {
  int64_t shown_again = bar_clip(true), gone = bar_clip(false), for_good = bar_clip(false, "ready", 2);
  write(larkspool::clip_thumb_path(folders.storage, gone));
  ClipboardContent content;
  // The last id belongs to no clip and must be passed over without an error or an event.
  content.cut = {shown_again, gone, for_good, 424242};
  *state->app_clipboard.lock() = content;
  // One is still waiting for its cut: it leaves the lane first.
  push_job(state->jobs->clips, gone);

  larkspool::testing::RecordedEvents events;
  // Empties the clipboard and takes its content in one step. The lock is a temporary that ends
  // with this statement, so it is no longer held while the clips are deleted.
  auto taken = std::exchange(*state->app_clipboard.lock(), std::nullopt);
  delete_cut_clips(*state, events.sink(), state->write_library.hold_forever(), std::move(*taken));

  EXPECT_EQ(clips_with_id(shown_again), 1);
  EXPECT_EQ(clips_with_id(gone), 0);
  EXPECT_FALSE(fs::exists(render(gone)));
  EXPECT_FALSE(fs::exists(larkspool::clip_thumb_path(folders.storage, gone)));
  EXPECT_EQ(clips_with_id(for_good), 0);
  EXPECT_TRUE(fs::exists(render(for_good)));
  // The events follow the order of the cut list. for_good is announced although its file stays,
  // because the clip itself is gone.
  EXPECT_EQ(events.named("clip-removed"), (std::vector<larkspool::Json>{gone, for_good}));
  // No lane runs in this test, so the queue is empty only because the deletion took the job out. A
  // job left there would be run for a clip that no longer exists.
  EXPECT_TRUE(state->jobs->clips.inspect([](const auto& s) { return s.queue.empty(); }));
}

}  // namespace
}  // namespace larkspool::desktop
