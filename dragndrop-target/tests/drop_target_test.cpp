// The drop target under real drags from another program: what the handler hears, what it
// receives, and what is left behind, for each kind of drop the web view cannot take.
#include <fstream>

#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/tests/drag_fixture.h"

namespace larkspool::dragndrop::testing {
namespace {

using Kind = DragEvent::Kind;

// Folds a run of Over events into one, since the number of moves a drag reports varies. Enter,
// Over, Over, Drop becomes Enter, Over, Drop, while two Drops in a row stay two, so a doubled drop
// still fails a comparison.
std::vector<Kind> kinds(const std::vector<DragEvent>& events) {
  std::vector<Kind> out;
  for (const auto& e : events)
    if (out.empty() || out.back() != e.kind || e.kind != Kind::Over) out.push_back(e.kind);
  return out;
}

// Gives one string for three states, so that a failed comparison prints readable text: no outcome
// yet, a byte count such as "5 bytes", or the fetch error's own text.
std::string outcome_of(const Record::Received& r) {
  if (!r.outcome) return "none";
  if (auto* n = std::get_if<uint64_t>(&*r.outcome)) return std::to_string(*n) + " bytes";
  return fetch_error_text(std::get<FetchError>(*r.outcome));
}

TEST_F(DragTest, ADirectSaveIsSavedInADropFolderAndHandedOnUnderItsSafeName) {
  install();
  source({"--direct-save", "dir/a<b>c.mp4", "--content", "hello"});
  drag_to(300, 200);
  ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
  auto got = finished();
  ASSERT_EQ(got.size(), 1u);
  // The two names differ on purpose: the Enter event below carries the source's name with only the
  // directory cut off, while the received file has < and > replaced by underscores.
  EXPECT_EQ(got[0]->name, "a_b_c.mp4");
  EXPECT_EQ(got[0]->bytes, "hello");
  EXPECT_EQ(outcome_of(*got[0]), "5 bytes");
  // Told at once, with nothing in it: the file comes as a received one.
  auto e = events();
  EXPECT_EQ(kinds(e), (std::vector<Kind>{Kind::Enter, Kind::Over, Kind::Drop}));
  EXPECT_EQ(e.front().names, std::vector<std::string>{"a<b>c.mp4"});
  EXPECT_EQ(e.back(), (DragEvent{Kind::Drop, {}, {}, 300, 200}));
  // The folder may outlive the handing on of the file for a moment, so its removal is waited for
  // rather than checked once.
  EXPECT_TRUE(pump_until([&] { return drop_folders().empty(); }));
  EXPECT_TRUE(failures().empty());
}

TEST_F(DragTest, ASlowSaveIsHandedOnOnlyOnceUnchangedForASecondAndClosed) {
  install();
  // Four pieces of five bytes make the 20 bytes that the wait below looks for. Seeing that size
  // proves that all is written, though the file is still open.
  Peer& slow = source({"--direct-save", "slow.mp4", "--slow", "200,4", "--content", "piece"});
  drag_to(300, 200);
  auto saved = [&] {
    for (const fs::path& f : list_files(received))
      if (f.filename() == "slow.mp4" && fs::file_size(f) == 20) return true;
    return false;
  };
  ASSERT_TRUE(pump_until(saved));
  ASSERT_FALSE(slow.saw("closed"));  // the source holds it open 1.5 s more
  // Real time passes here but the test's clock stands still. The watch therefore makes its passes
  // and finds the last change no older than before, so it never gets as far as the process scan.
  pump_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(finished().empty()) << "changed less than a second ago";
  // Two seconds satisfy the quiet span, so from here on only the scan for open files holds the
  // drop back.
  clock->advance(std::chrono::seconds(2));
  pump_for(std::chrono::milliseconds(300));
  // The source closes by real time and may have done so during the pump. The check counts only
  // while its closed line hasn't come.
  if (!slow.saw("closed")) {
    EXPECT_TRUE(finished().empty()) << "still open";
  }
  ASSERT_TRUE(pump_until([&] { return slow.saw("closed"); }));
  // The clock needs no further step: the last change is already two seconds old, so the first scan
  // that finds the file closed delivers it.
  ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
  EXPECT_EQ(finished()[0]->bytes, "piecepiecepiecepiece");
}

TEST_F(DragTest, AFileHeldOpenUnchangedForTenMinutesEndsTheDrop) {
  install();
  Peer& slow = source({"--direct-save", "stuck.mp4", "--slow", "50,2,60000", "--content", "piece"});
  drag_to(300, 200);
  auto saved = [&] {
    for (const fs::path& f : list_files(received))
      if (fs::file_size(f) == 10) return true;
    return false;
  };
  ASSERT_TRUE(pump_until(saved));
  pump_for(std::chrono::milliseconds(600));  // the watch sees the last change
  // The pump before this step matters. The watch stamps a change with the clock's time at the pass
  // that notices it, so a change first noticed after this advance would count from minute nine,
  // and the one minute added below wouldn't end the drop.
  clock->advance(std::chrono::minutes(9));
  pump_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(failures().empty()) << "still open, and nine minutes aren't ten";
  // The limit is compared with >=, so nine minutes and one more are exactly enough. The watch then
  // gives up without another process scan.
  clock->advance(std::chrono::minutes(1));
  ASSERT_TRUE(pump_until([&] { return !failures().empty(); }));
  EXPECT_EQ(failures(), std::vector<std::string>{"the app it came from didn't give it: it didn't finish saving them"});
  EXPECT_TRUE(pump_until([&] { return drop_folders().empty(); }));
  // The source still has the file open here, so neither the failure nor the folder's removal
  // waited for it to close.
  EXPECT_FALSE(slow.saw("closed"));
  EXPECT_TRUE(finished().empty());
}

// Each case a drag of its own from a source that answers the direct save its way.
TEST_F(DragTest, DirectSaveAnswersAndRawData) {
  DropTargetOptions small;
  // The limit lies between the two large cases: 3,000,000 bytes arrive and 5,000,000 are turned
  // down.
  small.raw_data_limit = 4'000'000;
  install(received, small);
  std::string pattern(3'000'000, '\0');
  // The letters repeat every 26 bytes, so a piece put in the wrong place shows up in the
  // comparison unless it is shifted by a multiple of 26. The source has to make the same pattern
  // for its --raw bytes.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = char('a' + i % 26);
  struct Case {
    std::vector<std::string> args;
    std::string failure;  // none: the file arrives
    std::string bytes;
  } cases[] = {
      {{"--answer", "F", "--raw", "3000000"}, "", pattern},  // in pieces: larger than one X request
      {{"--answer", "F", "--raw", "0"}, "", ""},
      {{"--answer", "F"}, "the app it came from didn't give it: it couldn't save it there", ""},
      {{"--answer", "E"}, "the app it came from didn't give it: it couldn't save it", ""},
      {{"--answer", "F", "--raw", "5000000"},
       "the app it came from didn't give it: it couldn't save it, nor give it",
       ""},
  };
  for (const Case& c : cases) {
    // Traces read "F 3000000" or just "E". A case needs either two arguments or at least four,
    // because the fourth is read as soon as there are more than two.
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : ""));
    // The target stays installed across the cases. Without clearing, the waits below would be met
    // at once by the file or failure of the case before.
    record->clear();
    peers.clear();
    std::vector<std::string> args = {"--direct-save", "raw.mp4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Peer& peer = source(args);
    drag_to(300, 200);
    // An empty failure text means a file is due, so the case with --raw 0 expects a received file
    // of no bytes, not a failure.
    if (c.failure.empty()) {
      ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
      EXPECT_EQ(finished()[0]->bytes.size(), c.bytes.size());
      // Compared inside EXPECT_TRUE, so a mismatch doesn't print two strings of three million
      // characters; the size check above gives the useful number.
      EXPECT_TRUE(finished()[0]->bytes == c.bytes);
      EXPECT_TRUE(failures().empty());
    } else {
      ASSERT_TRUE(pump_until([&] { return !failures().empty(); }));
      EXPECT_EQ(failures(), std::vector<std::string>{c.failure});
      EXPECT_TRUE(finished().empty());
    }
    EXPECT_TRUE(pump_until([&] { return drop_folders().empty(); }));
    EXPECT_TRUE(pump_until([&] { return peer.saw("ended"); }));
  }
}

TEST_F(DragTest, APortalDropHandsOnThePortalsPathsWithoutTheEmptyOnes) {
  install();
  Peer& portal = service({"portal", "--paths", R"(["/a", "", "/b"])"});
  Peer& src =
      source({"--offer", "application/vnd.portal.filetransfer=KEY-1", "--offer", "application/vnd.portal.files=KEY-2"});
  drag_to(300, 200);
  ASSERT_TRUE(pump_until([&] { return kinds(events()).back() == Kind::Drop; }));
  // The streamed text is evaluated only when the expectation fails, which is when there is a first
  // failure to show.
  EXPECT_TRUE(failures().empty()) << failures().front();
  auto e = events();
  // Enter reports the single name "file", whatever the portal gives later: here it is two paths.
  EXPECT_EQ(e.front().names, std::vector<std::string>{"file"});
  EXPECT_EQ(e.back(), (DragEvent{Kind::Drop, {"/a", "/b"}, {}, 300, 200}));
  // The peers' own lines may come after the drop.
  EXPECT_TRUE(pump_until([&] { return portal.saw("called RetrieveFiles KEY-1"); }));
  EXPECT_TRUE(pump_until([&] { return src.saw("asked application/vnd.portal.filetransfer"); }));
  // Checked after the wait above, because a missing line means little until the source has
  // reported being asked for the other type.
  EXPECT_FALSE(src.saw("asked application/vnd.portal.files"));
}

TEST_F(DragTest, APortalThatFailsOrNeverAnswersFailsTheDropWithAnEmptyDrop) {
  DropTargetOptions quick;
  // Bounds the case whose portal never answers: its call ends after 1.5 seconds with GLib's
  // timeout text, which the expected failure includes.
  quick.call_timeout_ms = 1500;
  install(received, quick);
  struct Case {
    std::vector<std::string> portal;
    std::string key, failure;
  } cases[] = {
      {{"portal", "--fail", "no such transfer"},
       "KEY",
       "the app it came from didn't give it: the portal didn't give its files: "
       "GDBus.Error:org.freedesktop.portal.Error.NotFound: no such transfer"},
      {{"portal", "--hang"},
       "KEY",
       "the app it came from didn't give it: the portal didn't give its files: Timeout was reached"},
      {{"portal", "--paths", "[]"}, "", "the app it came from didn't give it: it gave no file transfer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    record->clear();
    peers.clear();
    service(c.portal);
    source({"--offer", "application/vnd.portal.filetransfer=" + c.key});
    drag_to(300, 200);
    ASSERT_TRUE(pump_until([&] { return !failures().empty(); }));
    EXPECT_EQ(failures(), std::vector<std::string>{c.failure});
    // Besides the failure text the handler still gets a Drop, without paths but with the position.
    // It has a wait of its own, so the test doesn't depend on which of the two comes first.
    ASSERT_TRUE(pump_until([&] { return kinds(events()).back() == Kind::Drop; }));
    EXPECT_EQ(events().back(), (DragEvent{Kind::Drop, {}, {}, 300, 200}));
  }
}

// The desktop's own document portal, as a sandboxed program's drag reaches it.
TEST_F(DragTest, TheRealDocumentPortalGivesBackTheDraggedFile) {
  if (::access("/usr/libexec/xdg-document-portal", X_OK) != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no document portal here";
  fs::path runtime = dir.path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // Set before the children below are spawned, since a child gets its environment when it starts.
  // The directory is open to its owner alone, as the XDG rules ask of a runtime directory.
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  install();
  // The portal starts on the first call; the source's GTK hands files to it only when it runs.
  Command call("/usr/bin/gdbus");
  call.args = {"call",          "--session",
               "--dest",        "org.freedesktop.portal.Documents",
               "--object-path", "/org/freedesktop/portal/documents",
               "--method",      "org.freedesktop.portal.Documents.GetMountPoint"};
  Child started = spawn(call);
  std::optional<ExitStatus> done;
  // Polls the child from inside the pump, so the main loop keeps running while gdbus waits for the
  // portal.
  ASSERT_TRUE(pump_until([&] { return (done = started.try_wait()).has_value(); }));
  if (!done->success()) GTEST_SKIP() << "the document portal doesn't start here";
  fs::path file = dir.path() / "shared.mp4";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // source starts.
  std::ofstream(file) << "shared";
  source({"--portal", file.string()});
  drag_to(300, 200);
  ASSERT_TRUE(pump_until([&] { return kinds(events()).back() == Kind::Drop; }));
  // The drop carries the file's own path, not one below the portal's mount point.
  EXPECT_EQ(events().back(), (DragEvent{Kind::Drop, {file.string()}, {}, 300, 200}));
  EXPECT_EQ(failures(), std::vector<std::string>{});
}

TEST_F(DragTest, AnArchiveManagerDropIsExtractedIntoADropFolderAndOnlyWantedNamesArrive) {
  install();
  fs::path a = dir.path() / "a.mp4", notes = dir.path() / "notes.txt";
  std::ofstream(a) << "video";
  std::ofstream(notes) << "text";
  Peer& ark = service({"ark", "org.kde.ark-42", a.string(), notes.string()});
  source({"--offer", "application/x-kde-ark-dndextract-service=org.kde.ark-42", "--offer",
          "application/x-kde-ark-dndextract-path=/DndExtract/1"});
  drag_to(300, 200);
  // Written before the answer: no second's wait (the test's clock never moves).
  ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
  // Both files were there at the watch's first listing, so it never saw a change and went straight
  // to the process scan.
  auto got = finished();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->name, "a.mp4");
  EXPECT_EQ(got[0]->bytes, "video");
  EXPECT_EQ(record->refused, std::vector<std::string>{"notes.txt"});
  // Called for its effect on seen, which is read next; the answer is dropped.
  ark.saw("");
  ASSERT_EQ(ark.seen.size(), 2u);
  // Only the start of the folder's name is fixed, so the end isn't compared. The size check above
  // guards the index and also catches a second call.
  EXPECT_TRUE(ark.seen[1].starts_with("called extractSelectedFilesTo " + (received / ".dragndrop-").string()))
      << ark.seen[1];
  EXPECT_TRUE(pump_until([&] { return drop_folders().empty(); }));
  EXPECT_EQ(kinds(events()), (std::vector<Kind>{Kind::Enter, Kind::Over, Kind::Drop}));
}

TEST_F(DragTest, AnExtractionThatWritesAfterAnsweringIsWaitedFor) {
  install();
  fs::path a = dir.path() / "a.mp4";
  std::ofstream(a) << std::string(100'000, 'v');
  Peer& ark = service({"ark", "org.kde.ark-43", a.string(), "--delay", "1000"});
  source({"--offer", "application/x-kde-ark-dndextract-service=org.kde.ark-43", "--offer",
          "application/x-kde-ark-dndextract-path=/DndExtract/1"});
  drag_to(300, 200);
  ASSERT_TRUE(pump_until([&] { return ark.saw("closed"); }));
  // Gives the watch a pass to stamp the late file at the clock's present time. With the file
  // already closed, only the quiet span can hold it back, and the single second below meets that
  // span exactly.
  pump_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(finished().empty()) << "changed less than a second ago on the test's clock";
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
  EXPECT_EQ(finished()[0]->bytes.size(), 100'000u);
}

TEST_F(DragTest, ArchiveManagerFailures) {
  install();
  struct Case {
    // An empty ark list starts no service, so the first two cases fail without one.
    std::vector<std::string> offers, ark;
    std::string failure;
    bool wait_120 = false;
  } cases[] = {
      {{"application/x-kde-ark-dndextract-service=", "application/x-kde-ark-dndextract-path=/DndExtract/1"},
       {},
       "the app it came from didn't give it: it didn't say where to ask"},
      {{"application/x-kde-ark-dndextract-service=org.kde.ark-none",
        "application/x-kde-ark-dndextract-path=/DndExtract/1"},
       {},
       "the app it came from didn't give it: it didn't extract them: "
       "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
       "The name org.kde.ark-none was not provided by any .service files"},
      {{"application/x-kde-ark-dndextract-service=org.kde.ark-44",
        "application/x-kde-ark-dndextract-path=/DndExtract/1"},
       {"ark", "org.kde.ark-44"},
       "the app it came from didn't give it: it said it would save them, and nothing came",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    record->clear();
    peers.clear();
    if (!c.ark.empty()) service(c.ark);
    std::vector<std::string> args;
    for (const auto& o : c.offers) args.insert(args.end(), {"--offer", o});
    Peer& src = source(args);
    drag_to(300, 200);
    if (c.wait_120) {
      // The advance must come after the watch has noted its start, or the 120 seconds wouldn't
      // count. The folder's appearance and the short pump give it time for that.
      ASSERT_TRUE(pump_until([&] { return drop_folders().size() == 1; }));
      pump_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(failures().empty());
      clock->advance(std::chrono::seconds(120));
    }
    ASSERT_TRUE(pump_until([&] { return !failures().empty(); }));
    EXPECT_EQ(failures(), std::vector<std::string>{c.failure});
    EXPECT_TRUE(pump_until([&] { return src.saw("asked application/x-kde-ark-dndextract-path"); }));
    EXPECT_TRUE(pump_until([&] { return drop_folders().empty(); }));
  }
}

TEST_F(DragTest, DragsItCannotTakeAreLeftAlone) {
  install();
  // The third offer names a service but no path, which is half of what an extraction needs. The
  // last shows that a plain file list makes the target leave the drag alone even beside a portal
  // key.
  const std::vector<std::vector<std::string>> offers = {
      {"text/plain=hello"},
      {"application/octet-stream=x"},
      {"application/x-kde-ark-dndextract-service=org.kde.ark-1"},
      {"text/uri-list=file:///tmp/a.mp4", "application/vnd.portal.filetransfer=KEY"},
  };
  for (const auto& o : offers) {
    SCOPED_TRACE(o[0]);
    peers.clear();
    std::vector<std::string> args;
    for (const auto& x : o) args.insert(args.end(), {"--offer", x});
    Peer& src = source(args);
    drag_to(300, 200, false, false);
    ASSERT_TRUE(pump_until([&] { return src.saw("ended"); }));
    // The source's last line comes from another process, so events still under way get their
    // chance before the record is expected to be empty.
    settle();
    EXPECT_TRUE(events().empty());
  }
}

// Out of the window for a while, the drag has left; back again, it enters anew and drops.
TEST_F(DragTest, LeavingTheWindowAndComingBackIsALeaveThenANewEnter) {
  install();
  source({"--direct-save", "back.mp4"});
  drag_to(300, 200, true);
  ASSERT_TRUE(pump_until([&] { return !finished().empty(); }));
  // The Leave between the two stays keeps their Over events from being folded into one.
  EXPECT_EQ(kinds(events()),
            (std::vector<Kind>{Kind::Enter, Kind::Over, Kind::Leave, Kind::Enter, Kind::Over, Kind::Drop}));
}

TEST_F(DragTest, WithTheLibraryClosedADropEndsInALeave) {
  install(std::nullopt);
  Peer& src = source({"--direct-save", "nowhere.mp4"});
  drag_to(300, 200);
  ASSERT_TRUE(pump_until([&] { return src.saw("ended"); }));
  // Tests for an empty list first, because back() needs at least one event.
  ASSERT_TRUE(pump_until([&] { return !events().empty() && events().back().kind == Kind::Leave; }));
  EXPECT_EQ(kinds(events()), (std::vector<Kind>{Kind::Enter, Kind::Over, Kind::Leave}));
  // The drag was heard but the source was never asked to save, so no file is written for a drop
  // that has nowhere to go.
  EXPECT_FALSE(src.saw("asked XdndDirectSave0"));
}

}  // namespace
}  // namespace larkspool::dragndrop::testing
