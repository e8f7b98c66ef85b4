// Deleting, cutting and forgetting clips, listing a bar, and undo and redo of deletions,
// through the dispatch on a real library. The clip lane's thread is not run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "apps/desktop/commands/clips/gone_clips.h"
#include "apps/desktop/lanes/clip_pictures.h"
#include "apps/desktop/tests/clips_fixture.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {
namespace {
using larkspool::Json;
namespace fs = std::filesystem;

struct ClipRemovals : ClipsTest {
  // A second VOD with a clip bar of its own, for calls that touch more than one document. It is
  // listed when the test object is built, so every test of this group has it.
  int64_t other_vod = add_listed_vod({.duration = 100.0});

  Json ok(const std::string& name, Json args) {
    Answered a = call(name, std::move(args));
    EXPECT_EQ(a.status, 200) << name << ": " << a.body;
    return a.status == 200 ? a.json() : Json();
  }
  std::string refusal(const std::string& name, Json args) {
    Answered a = call(name, std::move(args));
    return a.status == 200 ? "answered " + a.body : a.body;
  }
  // The clips removed, by the events sent.
  std::vector<int64_t> removed() {
    std::vector<int64_t> out;
    for (const Json& j : events.named("clip-removed")) out.push_back(j.get<int64_t>());
    return out;
  }
  bool exists(int64_t clip) { return one("SELECT count(*) FROM clips WHERE id = ?1", clip) == 1; }
  // Puts one entry on the clipboard whose render names the file by its path. That path is what
  // ties the clipboard to a clip here: no clip id is stored in the entry.
  void clipboard_holds(const fs::path& file) {
    larkspool::ClipboardEntry entry;
    entry.copy.title = "t";
    entry.render = larkspool::CopiedRender{.file_path = file.string()};
    *state->app_clipboard.lock() = ClipboardContent{{entry}, "", {}};
  }
  Json view() const { return {{"kind", "vod"}, {"id", vod}}; }
};

TEST_F(ClipRemovals, DeleteClipTakesTheFileOnlyAfterTheCommit) {
  // Deleting one clip that does not exist counts as done and is answered with null, whereas
  // delete_clips refuses a list that names such a clip.
  EXPECT_EQ(ok("delete_clip", {{"id", 4242}}), nullptr);
  EXPECT_TRUE(removed().empty());

  int64_t id = bar_clip(1, 2);
  fs::path file = make_ready(id);
  fs::path thumb = larkspool::clip_thumb_path(folders.storage, id);
  fs::create_directories(thumb.parent_path());
  std::ofstream(thumb) << "png";
  push_job(state->jobs->clips, id);

  // A commit that fails keeps everything.
  size_t entries = undo_entries(vod_doc());
  // SQLite turns a commit into a rollback when its commit hook returns anything but zero. The
  // deletion's statements thus run normally and fail at the very last step, where files removed
  // too early could no longer be brought back.
  auto refuse = [](void*) { return 1; };
  sqlite3_commit_hook(state->write_library.lock()->handle(), refuse, nullptr);
  EXPECT_NE(call("delete_clip", {{"id", id}}).status, 200);
  // The hook has to come off again, or the deletion below would fail as well. Each lock here is a
  // temporary that ends with its statement, so the command can take the library in between.
  sqlite3_commit_hook(state->write_library.lock()->handle(), nullptr, nullptr);
  EXPECT_TRUE(exists(id));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(thumb));
  EXPECT_TRUE(removed().empty());
  // The queued job and the undo history live in memory, where SQLite's rollback does not reach.
  // They must therefore be changed only once the commit has held.
  EXPECT_EQ(queue(), std::vector<int64_t>{id});
  EXPECT_EQ(undo_entries(vod_doc()), entries);

  EXPECT_EQ(ok("delete_clip", {{"id", id}}), nullptr);
  EXPECT_FALSE(exists(id));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(thumb));
  EXPECT_EQ(removed(), std::vector<int64_t>{id});
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(newest_label(vod_doc()), "Clip deleted");
}

TEST_F(ClipRemovals, DeleteClipsLabelsPerDocumentAndRefusesAMissingOne) {
  // The third clip is built by hand on the other VOD's bar, with its piece and its renders row.
  int64_t a = bar_clip(1, 2), b = bar_clip(3, 4), c = add_bar_clip(whole_clip(other_vod));
  larkspool::insert_root_piece(lib, c, other_vod, 0, larkspool::flicks_from_seconds(1), "", {});
  lib.prepare("INSERT INTO renders (clip_id) VALUES (?1)").bind_all(c).run();
  // The clip a comes first in the list and exists, yet it must survive: the missing id refuses the
  // whole call.
  EXPECT_EQ(refusal("delete_clips", {{"ids", {a, 4242}}}), "That clip is gone.");
  EXPECT_TRUE(exists(a));
  EXPECT_EQ(ok("delete_clips", {{"ids", Json::array()}}), nullptr);
  EXPECT_EQ(undo_entries(vod_doc()), 0u);

  // One call over two bars records one entry in each document, worded by the number of clips
  // there: two on the first VOD give the plural, one on the other VOD gives the singular.
  ok("delete_clips", {{"ids", {a, b, c}}});
  EXPECT_EQ(removed(), (std::vector<int64_t>{a, b, c}));
  EXPECT_EQ(newest_label(vod_doc()), "Clips deleted");
  EXPECT_EQ(newest_label(Doc{Doc::Kind::vod, other_vod}), "Clip deleted");

  // A handed-out-for-good file stays.
  int64_t kept = bar_clip(5, 6);
  fs::path file = make_ready(kept);
  lib.prepare("UPDATE renders SET handed_out = 2 WHERE clip_id = ?1").bind_all(kept).run();
  ok("delete_clips", {{"ids", {kept}}});
  // The row goes and the file stays, because something outside the library may still refer to a
  // file handed out for good.
  EXPECT_FALSE(exists(kept));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(ClipRemovals, DeleteClipsReadsAClipNamedManyTimesOnce) {
  int64_t a = bar_clip(1, 2);
  fs::path file = make_ready(a);
  Json ids = Json::array();
  // The list names one clip 100,000 times. Reading the clip anew for each mention would make the
  // call slow, so the ids have to be reduced to distinct ones first; the limit of five seconds is
  // generous, to hold on a slow machine.
  for (int k = 0; k < 100'000; ++k) ids.push_back(a);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ok("delete_clips", {{"ids", std::move(ids)}}), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(removed(), std::vector<int64_t>{a});
  EXPECT_EQ(undo_entries(vod_doc()), 1u);
  // The label counts distinct clips and not list entries, so it is singular.
  EXPECT_EQ(newest_label(vod_doc()), "Clip deleted");
}

TEST_F(ClipRemovals, CutClipsHidesAClipTheClipboardCarriesAndDeletesTheRest) {
  int64_t copied = bar_clip(1, 2), waiting = bar_clip(3, 4);
  fs::path file = make_ready(copied);
  clipboard_holds(file);
  // The copied clip is named twice on purpose. It must be hidden once and appear once in the
  // clipboard's cut list, which the check of that list below shows.
  ok("cut_clips", {{"ids", {copied, waiting, copied}}});
  EXPECT_TRUE(exists(copied));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(text_of("SELECT shown FROM clips WHERE id = ?1", copied), "0");
  EXPECT_EQ((*state->app_clipboard.lock())->cut, std::vector<int64_t>{copied});
  EXPECT_EQ(removed(), std::vector<int64_t>{waiting});
  ASSERT_FALSE(events.named("clip").empty());
  EXPECT_EQ(events.named("clip").back()["shown"], false);
  // One clip was hidden and the other deleted, but the user made one cut, so a single plural label
  // covers both.
  EXPECT_EQ(newest_label(vod_doc()), "Clips cut");

  // With nothing on the clipboard a ready clip is deleted, and one alone is "Clip cut".
  *state->app_clipboard.lock() = std::nullopt;
  int64_t alone = bar_clip(5, 6);
  make_ready(alone);
  ok("cut_clips", {{"ids", {alone}}});
  EXPECT_FALSE(exists(alone));
  EXPECT_EQ(newest_label(vod_doc()), "Clip cut");
}

// The answer decides whether a clip is deleted, so doubt has to count as "not gone". A file is
// gone only when its folder can be looked into and the system reports the name as missing; other
// errors, such as an unmounted folder would give, leave the clip alone.
TEST_F(ClipRemovals, OnlyAFileReportedMissingFromAFolderThatIsThereIsGone) {
  fs::path folder = dir / "renders";
  fs::create_directories(folder);
  // The link points at itself, so following it ends in an error although an entry with that name
  // exists.
  fs::create_symlink(folder / "loop", folder / "loop");
  std::ofstream(folder / "plain") << "x";
  struct Case {
    fs::path file;
    bool gone;
  };
  std::vector<Case> cases = {{folder / "missing.mp4", true},
                             {folder / "plain", false},
                             {folder / "plain" / "under-a-file.mp4", false},  // its folder is a file
                             {dir / "no-such-folder" / "a.mp4", false},
                             {folder / "loop", false},                 // ELOOP, not missing
                             {folder / std::string(300, 'n'), false},  // name too long
                             {"relative.mp4", false}};
  if (geteuid() != 0) {                // permissions bind only other users
    fs::path locked = dir / "locked";  // listed, not searched: EACCES
    fs::create_directories(locked);
    // Read permission without search permission lets the folder be listed but nothing inside it be
    // examined, so whether the file exists cannot be known.
    fs::permissions(locked, fs::perms::owner_read);
    cases.push_back({locked / "a.mp4", false});
  }
  for (const Case& c : cases) EXPECT_EQ(file_is_gone(c.file), c.gone) << c.file;
  // The permissions are given back so that a later walk through the test's folder, such as one
  // deleting it, can enter this one again.
  if (geteuid() != 0) fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST_F(ClipRemovals, ForgetGoneClipsDeletesShownReadyClipsWhoseFileWentOnly) {
  // Exactly one owner must be given. Naming both is refused, and so is a null alone, since null
  // counts as left out; that is also why a vodId beside a null editId is accepted below.
  EXPECT_EQ(refusal("forget_gone_clips", {{"vodId", vod}, {"editId", 3}}), "Say whose clip bar: a VOD's or an edit's.");
  EXPECT_EQ(refusal("forget_gone_clips", {{"vodId", nullptr}}), "Say whose clip bar: a VOD's or an edit's.");

  int64_t gone = bar_clip(1, 2), present = bar_clip(3, 4), hidden = bar_clip(5, 6), waiting = bar_clip(7, 8);
  // Three clips lose their file, but two of them are then changed to hidden or waiting. Only the
  // first meets all three conditions: shown, ready and without its file.
  for (int64_t c : {gone, hidden, waiting}) fs::remove(make_ready(c));
  make_ready(present);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id = ?1").bind_all(hidden).run();
  // A clip that waits has no finished file to miss. Taking its absence for a deletion would throw
  // away a clip that was about to be cut.
  lib.prepare("UPDATE renders SET status = 'waiting' WHERE clip_id = ?1").bind_all(waiting).run();
  EXPECT_EQ(ok("forget_gone_clips", {{"vodId", vod}, {"editId", nullptr}}), nullptr);
  EXPECT_EQ(removed(), std::vector<int64_t>{gone});
  for (int64_t c : {present, hidden, waiting}) EXPECT_TRUE(exists(c)) << c;
  EXPECT_EQ(newest_label(vod_doc()), "Clip's file deleted");

  // Nothing gone: nothing recorded.
  size_t entries = undo_entries(vod_doc());
  ok("forget_gone_clips", {{"vodId", vod}});
  EXPECT_EQ(undo_entries(vod_doc()), entries);

  // Two at once on an edit's bar.
  int64_t edit = edit_clip(0, 50);
  int64_t e1 = bar_clip(1, 2, edit), e2 = bar_clip(3, 4, edit);
  for (int64_t c : {e1, e2}) fs::remove(make_ready(c));
  ok("forget_gone_clips", {{"editId", edit}});
  EXPECT_FALSE(exists(e1));
  EXPECT_FALSE(exists(e2));
  EXPECT_EQ(newest_label(Doc{Doc::Kind::edit, edit}), "Clips' files deleted");
}

TEST_F(ClipRemovals, ListClipsQueuesEachMissingPictureOnce) {
  EXPECT_EQ(ok("list_clips", {{"vodId", 4242}}), Json::array());
  // Of these four only a needs a picture: the second is sound alone, the third has no file yet and
  // the fourth already has its picture on disk.
  int64_t a = bar_clip(1, 2), sound = bar_clip(3, 4), waiting = bar_clip(5, 6), pictured = bar_clip(7, 8);
  make_ready(a);
  fs::path m4a = make_ready(sound);
  lib.prepare("UPDATE renders SET file_ext = 'm4a' WHERE clip_id = ?1").bind_all(sound).run();
  make_ready(pictured);
  fs::path thumb = larkspool::clip_thumb_path(folders.storage, pictured);
  fs::create_directories(thumb.parent_path());
  std::ofstream(thumb) << "png";
  Json listed = ok("list_clips", {{"vodId", vod}});
  std::vector<int64_t> ids;
  for (const Json& c : listed) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<int64_t>{a, sound, waiting, pictured}));
  ok("list_clips", {{"vodId", vod}});  // while the first batch is still queued
  // The lane's queue holds batches, each a list of pictures to make. Reading it back as lists of
  // clip ids shows both how many batches were queued and what each held; the expected result is
  // one batch with one clip after two listings.
  auto batches = state->jobs->clip_pictures.inspect([](const auto& s) {
    std::vector<std::vector<int64_t>> out;
    for (const auto& batch : s.queue) {
      out.emplace_back();
      for (const ClipPicture& p : batch) out.back().push_back(p.clip);
    }
    return out;
  });
  EXPECT_EQ(batches, std::vector<std::vector<int64_t>>{{a}});
}

// A file whose picture could not be made is not handed to the picture lane at every listing,
// only once it changed.
TEST_F(ClipRemovals, AFileWhosePictureFailedIsHandedAgainOnlyOnceItChanged) {
  int64_t a = bar_clip(1, 2);
  fs::path file = make_ready(a);  // no video: ffmpeg makes no picture of it
  auto batches = [&] { return state->jobs->clip_pictures.inspect([](const auto& s) { return s.queue; }); };
  ok("list_clips", {{"vodId", vod}});
  ASSERT_EQ(batches().size(), 1u);
  // The job is run directly on the batch, which stays in the queue because no lane takes it out.
  // The number of batches therefore only grows, and a rise from 1 to 2 means that the file was
  // handed over again.
  run_clip_picture_job(*state, batches().front(), larkspool::new_cancel_flag());
  EXPECT_FALSE(fs::exists(larkspool::clip_thumb_path(folders.storage, a)));
  ok("list_clips", {{"vodId", vod}});
  // Asking for the clips by the bar's owner is a second way to list it, and it must remember the
  // failure just as list_clips does.
  ok("edit_clips", {{"id", whole_clip(vod)}});
  EXPECT_EQ(batches().size(), 1u);
  // Appending changes the file's size, so it no longer matches the file whose picture failed and
  // deserves another try.
  std::ofstream(file, std::ios::app) << " more";
  ok("list_clips", {{"vodId", vod}});
  ASSERT_EQ(batches().size(), 2u);
  EXPECT_EQ(batches().back().front().clip, a);
}

TEST_F(ClipRemovals, UndoAndRedoOfAClipDeletedBothWays) {
  int64_t keep = bar_clip(10, 20);
  int64_t id = bar_clip(1, 2);
  ok("rename_clip", {{"id", id}, {"title", "Goal"}});
  fs::path file = make_ready(id);
  ok("delete_clip", {{"id", id}});
  ASSERT_FALSE(fs::exists(file));

  // Deleted for good: it comes back as a new clip with its title, at its place, and is cut.
  Json undone = ok("undo", {{"view", view()}});
  ASSERT_TRUE(undone.is_object());
  EXPECT_EQ(undone["label"], "Clip deleted");
  auto bar =
      rows("SELECT id, title, shown FROM clips WHERE bar_of = " + std::to_string(owner) + " ORDER BY bar_position, id");
  int64_t back = one("SELECT id FROM clips WHERE bar_of = ?1 AND title = 'Goal'", owner);
  EXPECT_NE(back, id);
  // Fields are joined by bars and rows by line ends. The clip made first comes first although it
  // starts at second 10, so the order follows the position on the bar and not the clip's time in
  // the VOD.
  EXPECT_EQ(bar, std::to_string(keep) + "|c|1\n" + std::to_string(back) + "|Goal|1\n");
  EXPECT_EQ(queue(), std::vector<int64_t>{back});

  // Redo finds it under its new id and deletes it again, the file after the commit.
  size_t sent = removed().size();
  // The entry was recorded for a clip id that no longer exists, so the history has to follow the
  // clip to the id that undo gave it. Otherwise redo would find nothing to delete.
  EXPECT_EQ(ok("redo", {{"view", view()}})["label"], "Clip deleted");
  EXPECT_FALSE(exists(back));
  EXPECT_EQ(removed().size(), sent + 1);
  EXPECT_EQ(removed().back(), back);
  EXPECT_TRUE(exists(keep));
  // Undo had queued a cut for the restored clip. Deleting it again must take that job along, or
  // the lane would be asked to cut a clip that is gone.
  EXPECT_TRUE(queue().empty());

  // And once more back.
  EXPECT_EQ(ok("undo", {{"view", view()}})["label"], "Clip deleted");
  // Exactly one clip with the title shows that repeated undo and redo neither lose the clip nor
  // pile up copies.
  EXPECT_EQ(one("SELECT count(*) FROM clips WHERE bar_of = ?1 AND title = 'Goal' AND shown", owner), 1);
}

TEST_F(ClipRemovals, UndoOfACutBringsTheHiddenClipBackAndRedoHidesItAgain) {
  int64_t id = bar_clip(1, 2);
  fs::path file = make_ready(id);
  // With the clip's file on the clipboard the cut hides the clip instead of deleting it, and this
  // is what lets undo bring back the same id and file without a new cut.
  clipboard_holds(file);
  ok("cut_clips", {{"ids", {id}}});
  ASSERT_EQ(text_of("SELECT shown FROM clips WHERE id = ?1", id), "0");

  EXPECT_EQ(ok("undo", {{"view", view()}})["label"], "Clip cut");
  EXPECT_EQ(text_of("SELECT shown FROM clips WHERE id = ?1", id), "1");  // the same clip, its file kept
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(events.named("clip").back()["shown"], true);

  EXPECT_EQ(ok("redo", {{"view", view()}})["label"], "Clip cut");
  EXPECT_EQ(text_of("SELECT shown FROM clips WHERE id = ?1", id), "0");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(removed().empty());
  // Redo has to leave the clip in the clipboard's cut list, once, so that the next copy still
  // knows to clear it away if it stays hidden.
  EXPECT_EQ((*state->app_clipboard.lock())->cut, std::vector<int64_t>{id});
}

TEST_F(ClipRemovals, AnUndoWhoseCommitFailsDeletesNoFileAndOffersTheEntryAgain) {
  int64_t id = bar_clip(1, 2);
  ok("delete_clip", {{"id", id}});
  ok("undo", {{"view", view()}});
  int64_t back = one("SELECT id FROM clips WHERE bar_of = ?1", owner);
  fs::path file = make_ready(back);
  // The sequence number identifies the entry itself. Seeing the same number at the top of the redo
  // side after the failure shows that this entry is on offer again, and not another with an equal
  // label.
  uint64_t seq = state->undo_history.lock()->redo_side.at(vod_doc()).back().seq;

  auto refuse = [](void*) { return 1; };
  sqlite3_commit_hook(state->write_library.lock()->handle(), refuse, nullptr);
  // The step made to fail is the redo, because it is the one that deletes: the clip has to be
  // there with a file for an early removal to be noticed.
  EXPECT_NE(call("redo", {{"view", view()}}).status, 200);
  sqlite3_commit_hook(state->write_library.lock()->handle(), nullptr, nullptr);
  EXPECT_TRUE(exists(back));
  EXPECT_TRUE(fs::exists(file));
  // The first deletion has already sent an event for the old id, so the list need not be empty.
  // What matters is that its last entry is not the restored clip.
  EXPECT_TRUE(removed().empty() || removed().back() != back);
  EXPECT_EQ(state->undo_history.lock()->redo_side.at(vod_doc()).back().seq, seq);

  EXPECT_EQ(ok("redo", {{"view", view()}})["label"], "Clip deleted");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace larkspool::desktop::testing
