// Receiving other programs' files into the library: the names they arrive under, the drag
// events the page hears, the receive jobs with their ".part" files, cancelling, the ends of a
// copy (a full disk included) and the VODs they become.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/receive/drop_receiver.h"
#include "apps/desktop/receive/receive_sink.h"
#include "apps/desktop/receive/received.h"
#include "core/db/open.h"
#include "core/files.h"
#include "core/media/tests/media_test_util.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/rows/settings_file.h"
#include "tests/support/library.h"
#include "tests/support/recorded_events.h"

namespace larkspool::desktop {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;
using larkspool::dragndrop::DragEvent;
using larkspool::dragndrop::FetchError;
using larkspool::dragndrop::Offer;

// The last dot splits the name, so "a.b.webm" keeps "a.b" as its stem. ".mp4" has an empty stem,
// for which the safe name is "Clip", while "mp4" has no dot and so no extension at all.
TEST(ReceivedName, MediaExtensionsOnlyWithASafeStemAndALowerCaseExtension) {
  struct Case {
    const char* given;
    std::optional<std::string> want;
  } cases[] = {
      {"Clip.MP4", "Clip.mp4"}, {"a.b.webm", "a.b.webm"}, {"x.Opus", "x.opus"},    {".mp4", "Clip.mp4"},
      {"a:b?.mkv", "a b.mkv"},  {"clip", std::nullopt},   {"clip.", std::nullopt}, {"clip.txt", std::nullopt},
      {".mp4x", std::nullopt},  {"mp4", std::nullopt},
  };
  // The receiver gets no library, and events go nowhere: accepts_name has to answer from the name
  // alone. It must agree with received_name on each case, or the page could be offered a drop that
  // is then refused.
  DropReceiver r({[] { return nullptr; }, [](std::string, Json) {}, nullptr});
  for (const Case& c : cases) {
    EXPECT_EQ(received_name(c.given), c.want) << c.given;
    EXPECT_EQ(r.accepts_name(c.given), c.want.has_value()) << c.given;
  }
}

// Collects what a DropReceiver sends. The receiver's callback points back at this object, so an
// Emitted must outlive the receivers it makes and must not be moved meanwhile. The last callback
// gives the scale, 2 here.
struct Emitted {
  std::vector<std::pair<std::string, Json>> events;
  DropReceiver receiver(std::shared_ptr<AppState> state = nullptr) {
    return DropReceiver({[state] { return state; },
                         [this](std::string e, Json p) { events.emplace_back(std::move(e), std::move(p)); },
                         [] { return 2; }});
  }
};

// Positions are multiplied by the scale of 2: 10 and 15.5 arrive as 20.0 and 31.0. A drop lists
// its paths first and its offered names after them, and a leave carries neither paths nor a
// position.
TEST(DropReceiverEvents, TheWindowShellsOneEventInPhysicalPixels) {
  Emitted out;
  DropReceiver r = out.receiver();
  r.on_drag_event({DragEvent::Kind::Enter, {}, {"clip.mp4"}, 10, 15.5});
  r.on_drag_event({DragEvent::Kind::Over, {}, {}, 11, 16});
  r.on_drag_event({DragEvent::Kind::Drop, {"/a.mp4"}, {"b.mp4"}, 12, 17});
  // The byte 0xff can't occur in UTF-8, so this payload has no JSON text. Five drag events go in
  // and four come out, with the leave after it still sent.
  r.on_drag_event({DragEvent::Kind::Enter, {}, {"bad\xff.mp4"}, 1, 1});  // can't be written: not sent
  r.on_drag_event({DragEvent::Kind::Leave, {}, {}, 0, 0});
  std::vector<std::string> got;
  for (auto& [name, payload] : out.events) got.push_back(name + " " + larkspool::write_json(payload));
  EXPECT_EQ(got,
            (std::vector<std::string>{
                R"(larkspool://drag-drop {"type":"enter","paths":["clip.mp4"],"position":{"x":20.0,"y":31.0}})",
                R"(larkspool://drag-drop {"type":"over","position":{"x":22.0,"y":32.0}})",
                R"(larkspool://drag-drop {"type":"drop","paths":["/a.mp4","b.mp4"],"position":{"x":24.0,"y":34.0}})",
                R"(larkspool://drag-drop {"type":"leave"})",
            }));
}

// The state callback returns null here, as when no library is open. Receiving then yields nothing
// rather than failing, but a failure report needs only the event callback. Its name is null
// because the error isn't tied to an offer.
TEST(DropReceiverEvents, WithoutTheLibraryNoFolderNoReceiptsAndAFailureStillReachesThePage) {
  Emitted out;
  DropReceiver r = out.receiver();
  EXPECT_EQ(r.receive_folder(), std::nullopt);
  EXPECT_TRUE(r.receive_data({Offer{1, "a.mp4", 0}}).empty());
  std::string printed =
      larkspool::testing::stderr_of([&] { r.on_receive_failed(FetchError::message("it offers no files")); });
  EXPECT_EQ(printed, "A dropped file wasn't received: the app it came from didn't give it: it offers no files\n");
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].first, "received");
  EXPECT_EQ(larkspool::write_json(out.events[0].second),
            R"({"kind":"failed","name":null,"why":"The app it came from didn't hand it over."})");
}

// A test library with an AppState over it. TestLibrary is a base, so its folders exist before the
// members below are built from them, and they go only after those members are destroyed.
struct Receive : ::testing::Test, larkspool::testing::TestLibrary {
  larkspool::testing::RecordedEvents events;
  std::shared_ptr<larkspool::ManualClock> clock = std::make_shared<larkspool::ManualClock>();
  std::shared_ptr<AppState> state =
      std::make_shared<AppState>(folders, larkspool::open_library(folders), larkspool::open_reading_connection(folders),
                                 larkspool::open_reading_connection(folders),
                                 larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(), {}});
  fs::path incoming = larkspool::incoming_folder(folders.storage);
  larkspool::Receiver<JobsChanged> wakes;
  larkspool::Receiver<int64_t> chat_queued;

  Receive() {
    state->events = events.sink();
    state->clock = clock;
    // The test keeps the receiving ends of both channels, so it can count the job list's wake-ups
    // and the queues stay open while VODs are added.
    auto [to, from] = larkspool::channel<JobsChanged>();
    *state->jobs->wake.lock() = std::move(to);
    wakes = std::move(from);
    auto [sender, receiver] = larkspool::channel<int64_t>();
    *state->chat_queue.lock() = std::move(sender);
    chat_queued = std::move(receiver);
    larkspool::Settings quiet = larkspool::default_settings();
    quiet.ask_for_annotations = false;
    larkspool::save_settings(larkspool::settings_file(folders), quiet);
    fs::create_directories(folders.storage / "bin");
    fs::create_symlink(larkspool::testing::real_ffmpeg(), folders.storage / "bin" / "ffmpeg");
  }
  // Adding a VOD can leave background work running. This body runs before the members and the
  // library's folders are destroyed, so the work is waited for while what it uses still exists.
  ~Receive() override { EXPECT_TRUE(state->background.wait_idle(std::chrono::seconds(120))); }

  // Starts one receive and hands over its sink with the concrete type, so tests can ask for
  // final_path; null when the receive couldn't start. Without `opened` each call gets a flag of
  // its own, as if it were a separate drop.
  std::unique_ptr<ReceiveSink> start(const std::string& name, std::optional<uint64_t> size = std::nullopt,
                                     DropOpened opened = std::make_shared<std::atomic<bool>>(false)) {
    auto r = start_receive(state, Offer{size, name, 0}, std::move(opened));
    if (!r) return nullptr;
    return std::unique_ptr<ReceiveSink>(static_cast<ReceiveSink*>(r->sink.release()));
  }
  size_t jobs() { return state->receive_jobs.lock()->size(); }
  // Counts the wake-ups since the last call and uses them up. Tests also call it for that effect
  // alone, to clear earlier wake-ups before the step they measure.
  int woken() {
    int n = 0;
    while (wakes.try_recv()) ++n;
    return n;
  }
  // Sorted, since a directory is listed in no fixed order. A folder that doesn't exist gives an
  // empty list through the error code instead of an exception.
  std::vector<std::string> incoming_names() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(incoming, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string sound() {
    fs::path p = larkspool::testing::make_fixture(dir.path() / "sound.m4a",
                                                  {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    return larkspool::read_file(p);
  }
  std::vector<std::string> received_events() {
    std::vector<std::string> out;
    for (const Json& p : events.named("received")) out.push_back(larkspool::write_json(p));
    return out;
  }
  // Waits until no receive is listed, that is until every added file's thread ended.
  bool settled() {
    // Polls on the system clock: the fixture's manual clock moves only when a test advances it, so
    // a timeout measured on it would never come.
    return larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60), std::chrono::milliseconds(10),
                                 [&] { return jobs() == 0; });
  }
};

// A name counts as taken when either the file or its ".part" exists. "clip.mp4" is blocked by the
// part file and "clip (2).mp4" by the file, which leaves 3. Without an extension the number simply
// goes at the end.
TEST_F(Receive, FreeNamesPassOverFilesAndPartFiles) {
  fs::create_directories(incoming);
  std::ofstream(incoming / "clip.mp4.part");
  std::ofstream(incoming / "clip (2).mp4");
  std::ofstream(incoming / "noext");
  EXPECT_EQ(unique_received_name(incoming, "clip.mp4"), incoming / "clip (3).mp4");
  EXPECT_EQ(unique_received_name(incoming, "other.mp4"), incoming / "other.mp4");
  EXPECT_EQ(unique_received_name(incoming, "noext"), incoming / "noext (2)");
}

// Both threads may find "clip.mp4" free at the same moment, so choosing a name and claiming it
// must be one step. Either may win, hence the comparison as sets.
TEST_F(Receive, TwoDropsOfClipMp4GetClipAndClip2EvenAtOnce) {
  std::unique_ptr<ReceiveSink> a, b;
  std::thread one([&] { a = start("clip.mp4"); });
  std::thread two([&] { b = start("clip.mp4"); });
  one.join();
  two.join();
  ASSERT_TRUE(a && b);
  std::set<fs::path> names{a->final_path(), b->final_path()};
  EXPECT_EQ(names, (std::set<fs::path>{incoming / "clip.mp4", incoming / "clip (2).mp4"}));
  // The name as received: its extension in lower case.
  auto c = start("Clip.MP4");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->final_path(), incoming / "Clip.mp4");
  EXPECT_EQ(jobs(), 3u);
  EXPECT_EQ(incoming_names(), (std::vector<std::string>{"Clip.mp4.part", "clip (2).mp4.part", "clip.mp4.part"}));
  EXPECT_GE(woken(), 1);
}

// One flag shared by both sinks makes them one drop. Whichever file first turns it to true sends
// "open"; the other finds it set and stays quiet, so two VODs give a single event.
TEST_F(Receive, AWholeFileBecomesAVodAndOnlyTheDropsFirstOpens) {
  const std::string bytes = sound();
  DropOpened opened = std::make_shared<std::atomic<bool>>(false);
  auto a = start("talk.m4a", bytes.size(), opened);
  auto b = start("talk.m4a", bytes.size(), opened);
  ASSERT_TRUE(a && b);
  // Two writes per file, the first of 100 bytes: the comparison with the stored file below then
  // also shows that the pieces were joined in order with nothing lost.
  for (auto* s : {a.get(), b.get()}) {
    ASSERT_EQ(s->write(std::string_view(bytes).substr(0, 100)), std::nullopt);
    ASSERT_EQ(s->write(std::string_view(bytes).substr(100)), std::nullopt);
  }
  a->finish(uint64_t(bytes.size()));
  // One job left means the first file has been attached before the second is finished, so the two
  // are added one after the other.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60), std::chrono::milliseconds(10),
                                    [&] { return jobs() == 1; }));
  b->finish(uint64_t(bytes.size()));
  ASSERT_TRUE(settled());
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE platform = 'local'"), 2);
  auto opens = events.named("received");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0]["kind"], "open");
  int64_t id = opens[0]["vod"].get<int64_t>();
  // The file no longer lies in the incoming folder but under the VOD's own path, built from the id
  // the event carried.
  EXPECT_EQ(larkspool::read_file(larkspool::received_file_path(folders.storage, id, "m4a")), bytes);
  EXPECT_TRUE(incoming_names().empty());
}

TEST_F(Receive, AFileTheLibraryCannotReadIsRemovedWithItsReason) {
  auto s = start("empty.mp4");
  ASSERT_TRUE(s);
  // The reason is logged on the thread that adds the file, so the capture has to last until the
  // job is off the list; the log line is written before that.
  std::string printed = larkspool::testing::stderr_of([&] {
    s->finish(uint64_t(0));  // nothing was ever written: an empty file
    ASSERT_TRUE(settled());
  });
  EXPECT_TRUE(printed.starts_with("empty.mp4 was received but couldn't be added: ")) << printed;
  EXPECT_EQ(
      received_events(),
      std::vector<std::string>{R"({"kind":"failed","name":"empty.mp4","why":"It isn't a video Larkspool can read."})"});
  // No VOD row was made, so no VOD reads the file and add_received_file removes it.
  EXPECT_TRUE(incoming_names().empty());
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 0);
}

// The final name is free when the receive starts and taken by the time it ends. The sink must look
// again before it gives the file its name, as a plain rename would replace the other file.
TEST_F(Receive, AFileMadeAtTheFinalNameDuringTheCopyStaysAndTheReceivedOneIsNumbered) {
  const std::string bytes = sound();
  auto s = start("talk.m4a");
  ASSERT_TRUE(s);
  std::ofstream(incoming / "talk.m4a") << "someone else's";
  ASSERT_EQ(s->write(bytes), std::nullopt);
  s->finish(uint64_t(bytes.size()));
  ASSERT_TRUE(settled());
  EXPECT_EQ(larkspool::read_file(incoming / "talk.m4a"), "someone else's");
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 1);
  EXPECT_EQ(events.named("received").at(0)["kind"], "open");
}

TEST_F(Receive, CancellingStopsTheCopyRemovesThePartFileAndSaysNothing) {
  auto s = start("long.mp4", 1000);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->write(std::string(10, 'x')), std::nullopt);
  // The id is read before cancelling, since the entry it comes from is gone afterwards.
  int64_t id = state->receive_jobs.lock()->front()->id;
  woken();
  cmd_cancel_job(*state, JobKind::receive, id);
  EXPECT_EQ(jobs(), 0u);  // gone from the job list at once
  EXPECT_EQ(woken(), 1);  // which is sent again
  // The copying side learns of the cancel from its next write, which fails with an error of its
  // own. Passing that error to finish is what keeps the end silent: no log line and no event.
  auto failed = s->write(std::string(10, 'x'));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "Canceled.");
  std::string printed = larkspool::testing::stderr_of([&] { s->finish(*failed); });
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(incoming_names().empty());
  EXPECT_TRUE(events.named("received").empty());
  woken();
  cmd_cancel_job(*state, JobKind::receive, id);  // gone already: nothing changes
  EXPECT_EQ(woken(), 0);
}

// An error with a message means the source app failed, an io error that writing failed. Among the
// latter only ENOSPC has its own reason for the page; EIO stands for the rest here.
TEST_F(Receive, FailedCopiesGiveTheirReasons) {
  struct Case {
    FetchError error;
    std::string printed, why;
  } cases[] = {
      {FetchError::message("not one of this drop's files"),
       "a.mp4 wasn't received: the app it came from didn't give it: not one of this drop's files\n",
       "The app it came from didn't hand it over."},
      {FetchError::io(ENOSPC), "a.mp4 wasn't received: it couldn't be written: No space left on device\n",
       "There's no room to save it."},
      {FetchError::io(EIO), "a.mp4 wasn't received: it couldn't be written: Input/output error\n",
       "It couldn't be saved."},
  };
  for (const Case& c : cases) {
    // Each round can use "a.mp4" again because the one before removed its part file. Events pile
    // up over the rounds, so the newest is checked.
    auto s = start("a.mp4");
    ASSERT_TRUE(s);
    EXPECT_EQ(larkspool::testing::stderr_of([&] { s->finish(c.error); }), c.printed);
    EXPECT_EQ(events.named("received").back()["why"], c.why);
    EXPECT_TRUE(incoming_names().empty());
    EXPECT_EQ(jobs(), 0u);
  }
  // A sink let go without its end cleans up after itself, silently.
  auto s = start("dropped.mp4");
  s.reset();
  EXPECT_TRUE(incoming_names().empty());
  EXPECT_EQ(jobs(), 0u);
}

// The manual clock makes the limit exact: nothing is sent at 0 or 249 ms, and one wake-up comes at
// 250 ms. The progress counts the quiet writes too: three times 10 of 40 bytes is 0.75.
TEST_F(Receive, TheJobListIsRefreshedAtMostEveryQuarterSecondAndShowsTheBytes) {
  auto s = start("a.mp4", 40);
  woken();
  ASSERT_EQ(s->write(std::string(10, 'x')), std::nullopt);
  EXPECT_EQ(woken(), 0);
  clock->advance(std::chrono::milliseconds(249));
  ASSERT_EQ(s->write(std::string(10, 'x')), std::nullopt);
  EXPECT_EQ(woken(), 0);
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_EQ(s->write(std::string(10, 'x')), std::nullopt);
  EXPECT_EQ(woken(), 1);
  auto list = job_list_snapshot(*state->jobs, state->read_library, state->receive_jobs);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].label, "a.mp4");
  EXPECT_EQ(list[0].progress, 0.75);
}

// The index ties each receipt to its offer, and an offer of unknown size is received like the
// others. "One.MP4" already has its lower-case extension in the part file's name.
TEST_F(Receive, TheDropReceiverStartsOneReceivePerOffer) {
  Emitted out;
  DropReceiver r = out.receiver(state);
  EXPECT_EQ(r.receive_folder(), larkspool::received_folder(folders));
  auto receipts = r.receive_data({Offer{1, "One.MP4", 0}, Offer{std::nullopt, "two.mkv", 1}});
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(receipts[1].offer.index, 1u);
  EXPECT_EQ(jobs(), 2u);
  EXPECT_EQ(incoming_names(), (std::vector<std::string>{"One.mp4.part", "two.mkv.part"}));
}

// A disk that fills: a real ENOSPC on a small file system mounted over the incoming folder
// (only root may; elsewhere the test is skipped).
TEST_F(Receive, AFullDiskDuringTheCopyIsNoRoomAndAtTheEndCouldNotBeSaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  fs::create_directories(incoming);
  if (::mount("tmpfs", incoming.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs mount here";
  // Unmounts on the way out, also when an ASSERT returns early. The sinks are declared later and
  // so are destroyed first; MNT_DETACH lets the unmount succeed even if something still holds a
  // file open there.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{incoming};

  auto during = start("during.mp4");
  ASSERT_TRUE(during);
  auto failed = during->write(std::string(receive_buffer_bytes, 'x'));  // as large as the buffer: straight to the file
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, ENOSPC);
  larkspool::testing::stderr_of([&] { during->finish(*failed); });
  EXPECT_EQ(events.named("received").back()["why"], "There's no room to save it.");

  auto end = start("end.mp4");
  ASSERT_TRUE(end);
  // 100,000 bytes are more than the 65,536 the mount holds but fit in the sink's buffer. The write
  // therefore succeeds and the disk is found full only in finish, which reports it with another
  // log line and reason than a failure during the copy.
  ASSERT_EQ(end->write(std::string(100'000, 'x')), std::nullopt);  // still in the buffer
  std::string printed = larkspool::testing::stderr_of([&] { end->finish(uint64_t(100'000)); });
  EXPECT_EQ(printed, "end.mp4 wasn't received: No space left on device\n");
  EXPECT_EQ(events.named("received").back()["why"], "It couldn't be saved.");
  EXPECT_TRUE(incoming_names().empty());
}

// A regular file where the folder should be makes creating it fail, even for root. The log and the
// event carry the name as offered, "a:b.mp4", not the safe form "a b.mp4", and no job stays
// listed.
TEST_F(Receive, AnIncomingFolderThatCannotBeMadeIsReportedWithTheOffersName) {
  fs::create_directories(incoming.parent_path());
  std::ofstream(incoming) << "a file in its place";
  std::string printed = larkspool::testing::stderr_of([&] { EXPECT_FALSE(start("a:b.mp4")); });
  EXPECT_TRUE(printed.starts_with("a:b.mp4 couldn't be received: make ")) << printed;
  EXPECT_EQ(received_events(),
            std::vector<std::string>{R"({"kind":"failed","name":"a:b.mp4","why":"It couldn't be saved."})"});
  EXPECT_EQ(jobs(), 0u);
}

}  // namespace
}  // namespace larkspool::desktop
