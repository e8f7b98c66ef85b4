// Footage downloads through the fake yt-dlp, whose runs write real Matroska files with ffmpeg.
#include <gtest/gtest.h>

#include <thread>

#include "apps/desktop/tests/footage_fixture.h"
#include "core/files.h"
#include "tests/support/fake_ytdlp.h"

namespace larkspool::desktop {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;

// ffmpeg writing `seconds` of picture and sound to `out`, at the pace of playback when `live`.
Json ffmpeg_step(const std::string& out, int seconds, bool live) {
  Json args = Json::array({"-hide_banner", "-loglevel", "error"});
  // Both input descriptions stop at "duration=", so the seconds can be appended to either one.
  for (const std::string& input : {"testsrc=size=160x120:rate=10:duration=", "sine=duration="}) {
    // ffmpeg applies -re to the input that follows it, so it is repeated before each "-i"; once
    // alone would leave the second input unpaced.
    if (live) args.push_back("-re");
    for (const std::string a : {"-f", "lavfi", "-i"}) args.push_back(a);
    args.push_back(input + std::to_string(seconds));
  }
  // Clusters are cut at 1000 ms and packets flushed at once, so a reader finds whole clusters
  // while the file still grows. The format is spelled out because a name ending in ".part" tells
  // ffmpeg nothing.
  for (const std::string a :
       {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
        "-flush_packets", "1", "-cluster_time_limit", "1000", "-f", "matroska"})
    args.push_back(a);
  args.push_back(out);
  return {{"ffmpeg", args}};
}
const Json printed = {{"out", "[larkspool-file] {base}.mkv"}};

// The base fixture is built first, so `folders` is ready for the fake's folder, and `vod` exists
// before the constructor body updates its row. Its 300 seconds are the limit that later sections
// are clamped to.
struct FootageDownload : testing::FootageFixture {
  larkspool::testing::FakeYtDlp ytdlp{folders.storage / "bin"};
  int64_t vod = add_vod({.duration = 300.0});
  FootageDownload() {
    lib.prepare("UPDATE vods SET url = 'https://www.youtube.com/watch?v=abcdefghijk' WHERE id = ?1").bind(1, vod).run();
    put(info(), "{}");  // fresh details: no lookup run
  }
  fs::path info() const { return larkspool::footage_info_path(folders.storage, vod); }
  // Lists the whole work folder, so a stray leftover shows up too. Directory order is unspecified,
  // which is why the tests compare it with lists of one name.
  std::vector<std::string> work_entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work())) out.push_back(e.path().filename().native());
    return out;
  }
  // Blocks the calling thread and throws when the download fails. The cancel flag is new each time
  // and nobody raises it.
  void download(double from, double to) {
    download_footage(*state, vod, std::nullopt, larkspool::new_cancel_flag(), {}, from, to);
  }
};

TEST_F(FootageDownload, AGrowingFileIsUsableWhileItArrivesAndKeptAfter) {
  // The request below is for 0 to 10 s; with 30 s of margin on both sides, and the start held at
  // 0, the section is 0 to 40.
  const std::string name = footage_name(vod, 0, 40);
  ytdlp.run(
      Json::array({ffmpeg_step("{base}.mkv.part", 5, true), {{"rename", {"{base}.mkv.part", "{base}.mkv"}}}, printed}));
  std::atomic<bool> finished{false};
  std::thread downloading([&] {
    // An exception leaving a std::thread ends the whole program. It is swallowed here, `finished`
    // is set either way so the loop below stops, and the expectations after it show the failure.
    try {
      download(0, 10);
    } catch (...) {
    }
    finished = true;
  });
  // Meanwhile the plans read the growing file through the media server.
  bool planned_from_server = false;
  while (!finished && !planned_from_server) {
    auto plan = run_unpoisoned(state->write_library,
                               [&](larkspool::Library& l) { return plan_footage(*state, l, vod, 0, 40); });
    // The plan stays empty until some of the section is usable, so that is checked before the
    // first entry is read.
    planned_from_server = !plan.empty() && plan[0].path == address(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Joined before the first ASSERT, since returning with a joinable thread would terminate the
  // program.
  downloading.join();
  EXPECT_TRUE(planned_from_server);

  std::vector<double> usable;
  for (const Json& e : progress()) {
    EXPECT_EQ(e["from"], 0.0);
    EXPECT_EQ(e["to"], 40.0);
    if (!e["usable"].is_null()) usable.push_back(e["usable"]);
  }
  ASSERT_GE(usable.size(), 3u);
  // Usable time must climb from report to report. The last value is left out because the finishing
  // report is checked in full below.
  for (size_t i = 1; i + 1 < usable.size(); ++i) EXPECT_GT(usable[i], usable[i - 1]);
  // The fake wrote just 5 s, yet the last report says 40: once the run has succeeded, the whole
  // section counts as usable.
  EXPECT_EQ(progress().back(),
            Json({{"vod_id", vod}, {"from", 0.0}, {"to", 40.0}, {"progress", 1.0}, {"usable", 40.0}}));
  EXPECT_TRUE(fs::is_regular_file(footage() / (name + ".mkv")));
  // The details file survives a success, so a later download of this VOD can use it.
  EXPECT_EQ(work_entries(), std::vector<std::string>{info().filename().native()});
  EXPECT_FALSE(*state->jobs->footage.fetch.lock());

  // yt-dlp got the details file, never the link, and the section with its margins.
  auto args = ytdlp.calls().at(0);
  EXPECT_EQ(std::find(args.begin(), args.end(), "https://www.youtube.com/watch?v=abcdefghijk"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "*0.000-40.000"), args.end());
  // Asked again, the kept file answers.
  download(5, 10);
  EXPECT_EQ(ytdlp.calls().size(), 1u);
}

// 100 to 110 with 30 s margins gives 70 to 140; 260 to 280 would give 230 to 310 and is cut to the
// VOD's 300.
TEST_F(FootageDownload, ASectionIsNamedForItsMarginsAndCallersGoOneAtATime) {
  // Each run marks its start and end around a second of paced encoding. Overlapping runs would
  // leave two starts in a row, and the expected text is the same whichever thread goes first.
  ytdlp.run(Json::array({{{"append", {"order.txt", "start\n"}}},
                         ffmpeg_step("{base}.mkv", 1, true),
                         {{"append", {"order.txt", "end\n"}}},
                         printed}));
  std::thread first([&] { download(100, 110); });
  std::thread second([&] { download(260, 280); });
  first.join();
  second.join();
  EXPECT_EQ(larkspool::read_file(ytdlp.dir() / "order.txt"), "start\nend\nstart\nend\n");
  EXPECT_TRUE(fs::is_regular_file(footage() / (footage_name(vod, 70, 140) + ".mkv")));
  EXPECT_TRUE(fs::is_regular_file(footage() / (footage_name(vod, 230, 300) + ".mkv")));  // the end clamped
}

TEST_F(FootageDownload, AFailureReportsNothingUsableAndLeavesNoWorkFiles) {
  // The run leaves a partial file behind and then exits with 1, so there is something to clean up.
  ytdlp.run(Json::array(
      {{{"write", {"{base}.mkv.part", 100}}}, {{"err", "ERROR: Unable to download video"}}, {{"exit", 1}}}));
  // Another section whose name starts with this one's digits.
  const std::string other = "footage-" + footage_name(vod, 0, 40) + "0.mkv";
  put(work() / other);
  EXPECT_NE(larkspool::testing::error_of([&] { download(0, 10); }), "(no error)");
  // The closing report takes back progress and usable time, so the page isn't left showing footage
  // that is gone.
  EXPECT_EQ(progress().back(),
            Json({{"vod_id", vod}, {"from", 0.0}, {"to", 40.0}, {"progress", 0.0}, {"usable", nullptr}}));
  // The details go too: the next attempt looks the link up again.
  EXPECT_EQ(work_entries(), std::vector<std::string>{other});
  EXPECT_TRUE(fs::is_empty(footage()));
}

// The constructor already stored fresh details, so these refusals show that the link is checked
// even when no lookup is due. One link has the right host without https, the others have https but
// point at this computer.
TEST_F(FootageDownload, TheStoredLinkIsCheckedBeforeYtDlpRuns) {
  for (const char* link :
       {"http://www.youtube.com/watch?v=abcdefghijk", "https://127.0.0.1/v", "https://localhost/v"}) {
    lib.prepare("UPDATE vods SET url = ?2 WHERE id = ?1").bind_all(vod, std::string(link)).run();
    EXPECT_NE(larkspool::testing::error_of([&] { download(0, 10); }), "(no error)") << link;
  }
  EXPECT_TRUE(ytdlp.calls().empty());
  EXPECT_TRUE(progress().empty());
}

}  // namespace
}  // namespace larkspool::desktop
