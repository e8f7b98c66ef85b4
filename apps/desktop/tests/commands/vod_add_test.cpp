// Adding VODs: from links (the fake yt-dlp and fake sites), from files (the real ffmpeg),
// the add tickets, and the pictures a new VOD fetches.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/commands/vods/add_tickets.h"
#include "apps/desktop/commands/vods/received_files.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/tests/vods_fixture.h"
#include "core/files.h"
#include "core/media/tests/media_test_util.h"
#include "core/paths/paths.h"
#include "tests/support/fake_ytdlp.h"
#include "tests/support/temp_dir.h"

namespace larkspool::desktop {
namespace {
namespace fs = std::filesystem;
using larkspool::Json;
using namespace std::chrono_literals;

// Adds VODs from links and from files and checks the answer, the database rows, the files on disk
// and the messages sent on. Link tests script a fake yt-dlp and call the add command with a ticket
// number, which a cancel from another thread, or one sent beforehand, can name. File tests run the
// real ffmpeg on short sounds made on the spot. Refusals are compared as sentences: the helper
// here turns a thrown error into its message and gives a fixed text when nothing was thrown.
// Fixtures build on each other, so the picture tests start with the link tests' fake downloader
// and site.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return larkspool::as_error(e).message();
  }
  return "(no error)";
}

// The base fixture is built first, so its storage folder exists as a value when the fake yt-dlp is
// placed in the bin folder under it.
struct AddVod : testing::VodsFixture {
  larkspool::testing::FakeYtDlp ytdlp{folders.storage / "bin"};
  const std::string link = "https://www.youtube.com/watch?v=abcdefghijk";
  const std::string answer =
      R"({"id":"abcdefghijk","webpage_url":"https://www.youtube.com/watch?v=abcdefghijk","extractor_key":"Youtube","title":"T","thumbnail":"https://images.example/t.jpg"})";
  // By default a lookup succeeds with this one answer. A test that needs another outcome calls run
  // again before its add.
  AddVod() { ytdlp.run(Json::array({{{"out", answer}}})); }
  // Lists what lookups left behind in the work folder. The error code makes a missing folder count
  // as empty instead of throwing, since some tests get here without one.
  std::vector<fs::path> probes() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folders.storage / "work", ec))
      if (e.path().filename().string().starts_with("probe-")) out.push_back(e.path());
    return out;
  }
};

TEST_F(AddVod, ANewVodIsAnnouncedKeepsItsDetailsQueuesItsChatAndStoresItsPicture) {
  site.route("GET", "/t.jpg", [](const auto&) {
    return larkspool::testing::FakeResponse::text(
        "\xFF\xD8\xFF"
        "jpeg");
  });
  // The spaces and the newline around the link must be trimmed, or the link would be refused. The
  // 4 is the ticket number that a cancel would name.
  Json added = cmd_add_vod(*state, "  " + link + "\n", 4);
  ASSERT_EQ(added["created"], true);
  int64_t id = added["vod"]["id"];
  EXPECT_EQ(added["vod"]["title"], "T");
  EXPECT_EQ(added["vod"]["listed"], true);
  auto vods = events.named("vod");
  ASSERT_FALSE(vods.empty());
  EXPECT_EQ(vods[0], added["vod"]);  // sent before the answer
  EXPECT_TRUE(fs::exists(larkspool::info_json_path(folders.storage, id)));
  EXPECT_TRUE(probes().empty());
  // The wait is bounded, and -1 stands for nothing having come, so a lost message fails the test
  // instead of hanging it.
  EXPECT_EQ(chat_queued.recv_for(30s).value_or(-1), id);
  // A finished add must give its ticket back, or the number would stay taken.
  EXPECT_EQ(state->add_tickets.lock()->size(), 0u);

  // The picture arrives after the command has answered, and a second "vod" event tells of it.
  // Stopping the test when that event does not come keeps the index 1 below within range.
  ASSERT_TRUE(events.wait_for([](const auto& all) {
    int n = 0;
    for (const auto& e : all) n += e.name == "vod";
    return n >= 2;
  }));
  Json second = events.named("vod")[1];
  std::string thumb = second["thumb"];
  // The name joins the VOD's id and the time in milliseconds: 1700000000 seconds, the time the
  // picture tests below also use, gives 1700000000000.
  EXPECT_EQ(thumb, std::to_string(id) + "-1700000000000.jpg");
  EXPECT_EQ(cmd_thumbnail(*state, thumb).data,
            "\xFF\xD8\xFF"
            "jpeg");

  // The same link again finds the VOD: no chat, no picture.
  Json again = cmd_add_vod(*state, link, std::nullopt);
  EXPECT_EQ(again["created"], false);
  EXPECT_EQ(again["vod"]["id"], id);
  EXPECT_FALSE(chat_queued.try_recv().has_value());
  EXPECT_TRUE(probes().empty());
}

TEST_F(AddVod, RefusedLinksGiveTheirSentencesAndACancelFirstMeansYtDlpNeverRuns) {
  struct Case {
    std::string link, message;
  };
  // All four cases use ticket 9 in turn, so a refused add must not leave its number behind in a
  // state that disturbs the next.
  for (const Case& c :
       {Case{" \t ", "Paste a VOD link first."}, Case{"nonsense", "That isn't a link."},
        Case{"http://www.youtube.com/x", "Larkspool only follows web links (https://…)."},
        Case{"https://127.0.0.1/v", "Larkspool doesn't follow links to this computer or the local network."}})
    EXPECT_EQ(failure([&] { cmd_add_vod(*state, c.link, 9); }), c.message) << c.link;

  // The link is judged before the cancel counts: with ticket 11 canceled, a bad link still gets
  // its own sentence, while the good link under ticket 12 ends as canceled.
  cmd_cancel_add(*state, 11);
  EXPECT_EQ(failure([&] { cmd_add_vod(*state, "nonsense", 11); }), "That isn't a link.");
  cmd_cancel_add(*state, 12);
  EXPECT_EQ(failure([&] { cmd_add_vod(*state, link, 12); }), "canceled");
  EXPECT_TRUE(ytdlp.calls().empty());
  // Both early cancels are used up, even the one whose add was refused for its link.
  EXPECT_EQ(state->add_tickets.lock()->size(), 0u);

  // This comes last because it takes the program away. The link itself is good, so the refusal can
  // only be about the downloader.
  fs::remove(ytdlp.program());
  EXPECT_EQ(failure([&] { cmd_add_vod(*state, link, std::nullopt); }), "The video downloader isn't installed yet.");
}

// Offline no name resolves: the link is no local one, and the lookup fails on its own.
TEST_F(AddVod, OfflineAPastedLinkSaysItCouldNotConnect) {
  larkspool::HttpClientConfig offline = site.client_config();
  // An empty address list is how this resolver says that a name was not found. The rest of the
  // fake site's settings stay as they were.
  offline.resolver = [](const std::string&) { return std::vector<larkspool::IpAddress>{}; };
  state->http = std::make_shared<larkspool::HttpClient>(offline);
  ytdlp.run(Json::array({{{"err",
                           "ERROR: [youtube] abcdefghijk: Unable to download webpage: <urlopen error [Errno -3] "
                           "Temporary failure in name resolution>"}},
                         {{"exit", 1}}}));
  EXPECT_EQ(failure([&] { cmd_add_vod(*state, link, 3); }),
            "Couldn't connect. Check your internet connection and try again.");
  // One call shows that the link passed the check for local addresses although its name has no
  // address, and that the sentence came from yt-dlp's own failure.
  EXPECT_EQ(ytdlp.calls().size(), 1u);
  EXPECT_EQ(failure([&] { cmd_add_vod(*state, "https://youtube/watch?v=abcdefghijk", 4); }),
            "Larkspool doesn't follow links to this computer or the local network.")
      << "a name without a dot that doesn't resolve is a local one";
  // Still one call: the dotless name was refused before yt-dlp was started.
  EXPECT_EQ(ytdlp.calls().size(), 1u);
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 0);
}

TEST_F(AddVod, ACancelDuringTheLookupStopsItAndLeavesNoProbeFile) {
  // The fake first writes a file named pid and then hangs, so the file tells the test that the
  // lookup is under way.
  ytdlp.run(Json::array({{{"pid", "pid"}}, {{"hang", true}}}));
  // The async policy forces a thread of its own. A deferred call would not start until get, and
  // the poll below would wait in vain.
  auto add = std::async(std::launch::async, [&] { return failure([&] { cmd_add_vod(*state, link, 21); }); });
  // Without this wait the cancel could arrive before the add and test the early cancel instead of
  // one during a lookup.
  ASSERT_TRUE(
      larkspool::poll_until(*larkspool::system_clock(), 30s, 10ms, [&] { return fs::exists(ytdlp.dir() / "pid"); }));
  cmd_cancel_add(*state, 21);
  ASSERT_EQ(add.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(add.get(), "canceled");
  EXPECT_TRUE(probes().empty());
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 0);
  // The number is free again: a later add with it runs.
  ytdlp.run(Json::array({{{"out", answer}}}));
  EXPECT_EQ(cmd_add_vod(*state, link, 21)["created"], true);
}

// Whichever add comes second must find the first one's VOD: both answers carry the same id, and
// exactly one says it was created.
TEST_F(AddVod, TwoAddsOfOneLinkAtOnceGiveOneNewVod) {
  auto a = std::async(std::launch::async, [&] { return cmd_add_vod(*state, link, 31); });
  auto b = std::async(std::launch::async, [&] { return cmd_add_vod(*state, link, 32); });
  Json x = a.get(), y = b.get();
  EXPECT_EQ(x["vod"]["id"], y["vod"]["id"]);
  EXPECT_NE(x["created"], y["created"]);
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 1);
}

TEST(AddTicketsTest, CancelsOfEndedOrNeverComingAddsDoNotLinger) {
  larkspool::ManualClock clock;
  AddTickets t;
  // Ended: a late cancel is ignored, so the number can be used again.
  t.begin(1, clock);
  // Once a number has ended, a cancel for it leaves no mark, so the next begin with the same
  // number starts unset.
  t.end(1);
  t.cancel(1, clock);
  EXPECT_FALSE(larkspool::is_set(t.begin(1, clock)));
  t.end(1);
  // Early: the add that comes soon is stopped; one that comes much later is not.
  t.cancel(2, clock);
  EXPECT_TRUE(larkspool::is_set(t.begin(2, clock)));
  t.end(2);
  t.cancel(3, clock);
  // The clock moves by exactly the lifetime, so an early cancel is already void at the limit and
  // not just after it.
  clock.advance(early_cancel_life);
  EXPECT_FALSE(larkspool::is_set(t.begin(3, clock)));
  t.end(3);
  // Running: the cancel reaches it.
  auto running = t.begin(4, clock);
  t.cancel(4, clock);
  EXPECT_TRUE(larkspool::is_set(running));
  t.end(4);
  // The clock stands still here, so no cancel grows too old. Ten times the limit are sent, and
  // only the cap on their number can keep the size down.
  for (uint64_t n = 100; n < 100 + 10 * early_cancel_limit; ++n) t.cancel(n, clock);
  EXPECT_LE(t.size(), early_cancel_limit);
}

struct Thumbnails : AddVod {
  // Writes the picture's address and the age straight into the row, so no add runs and the test
  // decides when the fetch happens.
  int64_t vod_with(const std::string& picture, int64_t added_at) {
    int64_t v = add_listed_vod();
    lib.prepare("UPDATE vods SET thumbnail = ?2, added_at = ?3 WHERE id = ?1").bind_all(v, picture, added_at).run();
    return v;
  }
  std::string thumb(int64_t v) { return text_of("SELECT thumb FROM vods WHERE id = ?1", v); }
};

// The thumb column holds three states: a file name, an empty string for a picture given up for
// good, and NULL for one still to be tried.
TEST_F(Thumbnails, FinalFailuresLeaveNoPictureAndPassingOnesRetryOnlyForRecentVods) {
  site.route("GET", "/404", [](const auto&) { return larkspool::testing::FakeResponse::text("no", 404); });
  site.route("GET", "/html", [](const auto&) { return larkspool::testing::FakeResponse::text("<html></html>"); });
  // The four bytes in front put the body just past the limit, so it is refused for its size and
  // not for how it begins.
  site.route("GET", "/big", [](const auto&) {
    return larkspool::testing::FakeResponse::text("\x89PNG" + std::string(thumbnail_limit, 'x'));
  });
  site.route("GET", "/fails", [](const auto&) { return larkspool::testing::FakeResponse::text("", 503); });
  const int64_t now = 1700000000, day = 86400;
  struct Case {
    std::string picture;
    int64_t added_at;
    std::string thumb;
  };
  // The same 503 ends in two ways: for a VOD one day old the column stays NULL for another try,
  // and for one eight days old it becomes empty. The other failures are final even for a VOD added
  // now.
  for (const Case& c : {Case{"https://images.example/404", now, ""}, Case{"https://images.example/html", now, ""},
                        Case{"https://images.example/big", now, ""}, Case{"https://127.0.0.1/p.png", now, ""},
                        Case{"https://images.example/fails", now - day, "NULL"},
                        Case{"https://images.example/fails", now - 8 * day, ""}}) {
    int64_t v = vod_with(c.picture, c.added_at);
    fetch_thumbnail(*state, v);
    EXPECT_EQ(thumb(v), c.thumb) << c.picture;
  }
  // A thumbnail name reaches the disk as part of a path, so extra parts, a step to the parent
  // folder and another extension are all refused.
  EXPECT_EQ(failure([&] { cmd_thumbnail(*state, "1-2-3.jpg"); }), "Not a thumbnail.");
  EXPECT_EQ(failure([&] { cmd_thumbnail(*state, "../1.jpg"); }), "Not a thumbnail.");
  EXPECT_EQ(failure([&] { cmd_thumbnail(*state, "1.jpeg"); }), "Not a thumbnail.");
}

TEST_F(Thumbnails, TheStartPassFetchesOnlyPicturesThatAreMissing) {
  // The handler may run on another thread than the test, hence the atomic counter.
  std::atomic<int> asked{0};
  site.route("GET", "/p.jpg", [&](const auto&) {
    ++asked;
    return larkspool::testing::FakeResponse::text(
        "\xFF\xD8\xFF"
        "jpeg");
  });
  const int64_t now = 1700000000;
  int64_t never = vod_with("https://images.example/p.jpg", now);
  int64_t gone = vod_with("https://images.example/p.jpg", now);
  int64_t kept = vod_with("https://images.example/p.jpg", now);
  int64_t none = vod_with("https://images.example/p.jpg", now);
  fs::create_directories(folders.storage / "thumbs");
  // Only this VOD gets a file on disk. The one called gone names a file in its row that does not
  // exist, so it must be fetched anew.
  std::ofstream(folders.storage / "thumbs" / (std::to_string(kept) + "-1.jpg")) << "\xFF\xD8\xFF";
  lib.prepare("UPDATE vods SET thumb = ?2 WHERE id = ?1").bind_all(gone, std::to_string(gone) + "-1.jpg").run();
  lib.prepare("UPDATE vods SET thumb = ?2 WHERE id = ?1").bind_all(kept, std::to_string(kept) + "-1.jpg").run();
  lib.prepare("UPDATE vods SET thumb = '' WHERE id = ?1").bind_all(none).run();
  fetch_missing_thumbnails(*state);
  // Two requests for four VODs: the one with no name yet and the one whose file is missing. An
  // empty name means given up and is not asked for again.
  EXPECT_EQ(asked, 2);
  for (int64_t v : {never, gone}) EXPECT_EQ(thumb(v), std::to_string(v) + "-1700000000000.jpg");
  EXPECT_EQ(thumb(kept), std::to_string(kept) + "-1.jpg");
  EXPECT_EQ(thumb(none), "");
}

// The real ffmpeg is linked into the library's bin folder, and the sources lie outside the
// library, because files within it are refused.
struct AddFiles : testing::VodsFixture {
  fs::path ffmpeg = larkspool::testing::real_ffmpeg();
  fs::path outside = dir.path() / "outside";
  AddFiles() {
    fs::create_directories(outside);
    fs::create_directories(folders.storage / "bin");
    fs::create_symlink(ffmpeg, folders.storage / "bin" / "ffmpeg");
  }
  fs::path sound(const fs::path& p) {
    return larkspool::testing::make_fixture(p, {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  }
};

TEST_F(AddFiles, EachFileBecomesAVodOrAnErrorInTheOrderGiven) {
  EXPECT_EQ(cmd_add_files(*state, {}), (Json{{"vods", Json::array()}, {"errors", Json::array()}}));
  // The second file has a video's extension but holds plain text, so only looking inside it can
  // refuse it.
  fs::path a = sound(outside / "talk.m4a"), b = outside / "notes.mp4", c = sound(outside / "Second Talk.M4A");
  std::ofstream(b) << "just text";
  std::ofstream(outside / "notes.txt") << "text";
  // The link's own name ends in mp4 while its target is a text file. The refusal below names the
  // target, so the path is resolved before its extension is judged.
  fs::create_symlink(outside / "notes.txt", outside / "link.mp4");
  fs::create_directories(folders.storage / "media");
  fs::path inside = sound(folders.storage / "media" / "mine.m4a");

  // The first file is given twice. That yields three answers but two rows, the third answer
  // repeating the first one's id.
  Json out = cmd_add_files(*state, {a.string(), b.string(), c.string(), a.string(), (outside / "link.mp4").string(),
                                    inside.string(), "//server/share/v.mp4"});
  ASSERT_EQ(out["vods"].size(), 3u);
  EXPECT_EQ(out["vods"][0]["title"], "talk");
  EXPECT_EQ(out["vods"][0]["platform"], "local");
  EXPECT_EQ(out["vods"][0]["source_path"], fs::canonical(a).string());
  EXPECT_EQ(out["vods"][0]["audio_only"], true);
  EXPECT_EQ(out["vods"][1]["title"], "Second Talk");
  EXPECT_EQ(out["vods"][2]["id"], out["vods"][0]["id"]);
  const auto shown = [](const fs::path& p) { return larkspool::display_path(p); };
  EXPECT_EQ(
      out["errors"],
      (Json::array({"notes.mp4 has no picture and no sound.",
                    shown(fs::canonical(outside / "link.mp4")) + " isn't a video or audio file Larkspool can use.",
                    shown(inside) + " is part of Larkspool's own data.",
                    "//server/share/v.mp4 is on another computer. Copy it to this one first."})));
  EXPECT_EQ(one("SELECT count(*) FROM vods"), 2);
  // Only the first of the two counts as new: one chat download queued for it.
  std::vector<int64_t> queued;
  while (auto id = chat_queued.try_recv()) queued.push_back(*id);
  EXPECT_EQ(queued, (std::vector<int64_t>{out["vods"][0]["id"].get<int64_t>(), out["vods"][1]["id"].get<int64_t>()}));
}

// Every refusal starts with the path it is about; an empty one has none to give.
TEST_F(AddFiles, AnEmptyPathIsRefusedWithAPlainSentence) {
  // The good file after the empty path must still be added: one refusal does not end the list.
  fs::path a = sound(outside / "talk.m4a");
  Json out = cmd_add_files(*state, {"", a.string()});
  ASSERT_EQ(out["vods"].size(), 1u);
  EXPECT_EQ(out["errors"], Json::array({"A file with no name can't be added."}));
}

// A disk that fills while a file is added: a real ENOSPC, on a small file system the test
// mounts and fills (only root may; elsewhere the test is skipped).
TEST(AddFilesOnAFullDisk, TheErrorNamesTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  larkspool::testing::TempDir t;
  const fs::path disk = t / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) GTEST_SKIP() << "no tmpfs mount here";
  // Declared after the temporary folder, so it runs before that folder is removed. MNT_DETACH lets
  // the unmount succeed even while something on the disk is still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};

  // The source lies beside the small disk, not on it, so reading it works and only the library's
  // writes run out of room.
  const fs::path a =
      larkspool::testing::make_fixture(t / "talk.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  larkspool::LibraryFolders folders{disk / "data", disk / "data", std::nullopt};
  larkspool::create_library_folders(folders);
  fs::create_directories(folders.storage / "bin");
  fs::create_symlink(larkspool::testing::real_ffmpeg(), folders.storage / "bin" / "ffmpeg");
  larkspool::Library write = larkspool::open_library(folders);  // made before the readers open it
  auto state =
      std::make_shared<AppState>(folders, std::move(write), larkspool::open_reading_connection(folders),
                                 larkspool::open_reading_connection(folders),
                                 larkspool::TranscriptionThreads{std::make_shared<larkspool::WorkerRuns>(), {}});
  {
    // Flushing after each block makes a full disk show at once and ends the loop. The file stays,
    // which keeps the disk full for the add below.
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(1 << 16, '\0');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  larkspool::ManualClock clock;
  EXPECT_EQ(failure([&] { attach_received_source(*state, a.string(), false, clock); }),
            "add " + larkspool::display_path(a) + ": database or disk is full");
}

// A received file moves to the library's name for it; when recording that fails, it goes back
// where it arrived, which the VOD still reads.
TEST_F(AddFiles, AReceivedFileMovesIntoTheLibraryOrBackWhenItCannotBeRecorded) {
  fs::path arrived = sound(outside / "Clip.M4A");
  auto [vod, created] = attach_received_source(*state, arrived.string(), true, *clock);
  EXPECT_TRUE(created);
  // The extension is stored in lower case: Clip.M4A is kept under m4a.
  fs::path kept = larkspool::received_file_path(folders.storage, vod.id, "m4a");
  EXPECT_EQ(vod.source_path, kept.string());
  EXPECT_TRUE(vod.received);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(arrived));

  // Set up only after the first add, which has to record its extension. From here on that update
  // aborts, so the second file's add fails at recording it.
  lib.exec(
      "CREATE TRIGGER refuse_received BEFORE UPDATE OF received_ext ON vods WHEN NEW.received_ext IS NOT NULL "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  fs::path second = sound(outside / "again.m4a");
  EXPECT_NE(failure([&] { attach_received_source(*state, second.string(), true, *clock); }), "(no error)");
  EXPECT_TRUE(fs::exists(second));
  // A VOD row left by the failed add must still point at a file that exists, so each listed path
  // is checked.
  for (const Json& v : larkspool::parse_json(cmd_list_vods_text(*state).text).root)
    EXPECT_TRUE(fs::exists(v["source_path"].get<std::string>())) << v["source_path"];
}

}  // namespace
}  // namespace larkspool::desktop
