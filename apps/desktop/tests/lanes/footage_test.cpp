// Footage names, plans, the watcher's passes, the sweep and the footage commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "apps/desktop/tests/footage_fixture.h"
#include "core/flicks.h"
#include "core/media/matroska.h"
#include "core/media/tests/media_test_util.h"

namespace larkspool::desktop {
namespace {

namespace fs = std::filesystem;
using larkspool::Json;
using namespace std::chrono_literals;
using Footage = testing::FootageFixture;

TEST(FootageNames, OnlyThreeIntegersAsTheNamesAreWritten) {
  EXPECT_EQ(footage_name(7, 1.5, 3), "7-1500-3000");
  // Seconds become whole milliseconds: 0.4 ms rounds down to 0, and a time that isn't a number is
  // written as 0 too.
  EXPECT_EQ(footage_name(7, 0.0004, std::nan("")), "7-0-0");
  // A name passes only in the exact form its three integers are written in. "7--1-2" reads as 7,
  // -1 and 2 and passes, while "07", "+7" and "-0" parse as numbers but would be written
  // differently. The twenty-digit id doesn't fit in 64 bits.
  const std::pair<const char*, bool> table[] = {
      {"7-1500-3000", true},   {"-7-0-1", true},
      {"7--1-2", true},        {"7-1500-3000a", false},
      {"7-1500", false},       {"7-1500-3000-1", false},
      {"07-1500-3000", false}, {"+7-1-2", false},
      {"7-1500-", false},      {"", false},
      {"a-b-c", false},        {"99999999999999999999-0-1", false},
      {"7-0-1/../x", false},   {"7-0-1.mkv", false},
      {"7-0--0", false},       {"7-0- 1", false},
  };
  for (auto [name, ok] : table) EXPECT_EQ(is_footage_name(name), ok) << name;

  // After "footage-" and the name there must be a dot and an ending. That dot keeps 7-1500-300
  // from claiming the files of 7-1500-3000.
  EXPECT_TRUE(is_section_work_entry("footage-7-1500-300.mkv.part", "7-1500-300"));
  EXPECT_FALSE(is_section_work_entry("footage-7-1500-3000.mkv", "7-1500-300"));
  EXPECT_FALSE(is_section_work_entry("footage-7-1500-300", "7-1500-300"));
  // A VOD's details file has no section in its name, so it belongs to none of them.
  EXPECT_FALSE(is_section_work_entry("footage-7.info.json", "7-0-1000"));
}

// Files are added from the last place searched to the first, so each new one takes over from the
// one before: the kept file, the unfinished one beside it, a finished work file, then the download
// in progress.
TEST_F(Footage, ANameFindsItsOwnSectionsFilesInOrder) {
  const std::string name = "9-0-1000";
  EXPECT_FALSE(resolve_footage_name(*state, name));
  put(footage() / (name + ".mkv"), "kept");
  EXPECT_EQ(resolve_footage_name(*state, name), footage() / (name + ".mkv"));
  put(footage() / (name + ".part.mkv"));
  EXPECT_EQ(resolve_footage_name(*state, name), footage() / (name + ".part.mkv"));
  // None of these is a playable file under the section's name, so the answer must not move to the
  // work folder yet.
  for (const char* skipped : {".part", ".info.json", ".f1.ytdl", ".mp4.part"})
    put(work() / ("footage-" + name + skipped));
  put(work() / "footage-9-0-10000.mp4");  // a longer name with this one's digits first
  EXPECT_EQ(resolve_footage_name(*state, name), footage() / (name + ".part.mkv"));
  put(work() / ("footage-" + name + ".mp4"));
  EXPECT_EQ(resolve_footage_name(*state, name), work() / ("footage-" + name + ".mp4"));

  // The download in progress, when it is this section's and its file is there.
  *state->jobs->footage.fetch.lock() = FootageFetch{work() / "live.part", 9, 0, 1, 5};
  // The fetch is for VOD 9 from 0 to 1 s, which is this very name, but its file doesn't exist yet,
  // so the search goes on to the work file.
  EXPECT_EQ(resolve_footage_name(*state, name), work() / ("footage-" + name + ".mp4"));
  put(work() / "live.part");
  EXPECT_EQ(resolve_footage_name(*state, name), work() / "live.part");
  *state->jobs->footage.fetch.lock() = FootageFetch{work() / "live.part", 9, 0, 2, 5};
  // The file is there now, but the fetch ends at 2 s and so is named 9-0-2000, another section.
  EXPECT_EQ(resolve_footage_name(*state, name), work() / ("footage-" + name + ".mp4"));

  // 7-1500-300 is not 7-1500-3000, and nothing but a name reaches a file.
  put(work() / "footage-7-1500-3000.mp4");
  put(footage() / "7-1500-3000.mkv");
  EXPECT_FALSE(resolve_footage_name(*state, "7-1500-300"));
  put(footage() / "notes.mkv");
  // The first two would reach existing files if the text were simply joined to the folder, and the
  // last holds the same numbers as a valid name. The check on the name's form refuses them before
  // the disk is looked at.
  for (const char* bad : {"notes", "../footage/7-1500-3000", "9-0-1000.mp4", "09-0-1000"})
    EXPECT_FALSE(resolve_footage_name(*state, bad)) << bad;
  // Folders among the work files and dangling links are passed over.
  fs::create_directory(work() / "footage-6-0-1000.d");
  // The link's target doesn't exist, so this place counts as empty although the folder lists an
  // entry there.
  fs::create_symlink(footage() / "gone.mkv", footage() / "6-0-1000.part.mkv");
  EXPECT_FALSE(resolve_footage_name(*state, "6-0-1000"));
  // A link to a file is the section's file and ends the search: the media server refuses it
  // rather than serving a later place.
  fs::create_symlink(footage() / "7-1500-3000.mkv", footage() / "6-0-1000.mkv");
  EXPECT_EQ(resolve_footage_name(*state, "6-0-1000"), footage() / "6-0-1000.mkv");
  fs::remove(footage() / "6-0-1000.part.mkv");
  fs::create_symlink(footage() / "7-1500-3000.mkv", footage() / "6-0-1000.part.mkv");
  // With a target that exists, the link in the earlier place wins over the .mkv again.
  EXPECT_EQ(resolve_footage_name(*state, "6-0-1000"), footage() / "6-0-1000.part.mkv");
  fs::create_symlink(work() / "live.part", work() / "live-link.part");
  *state->jobs->footage.fetch.lock() = FootageFetch{work() / "live-link.part", 6, 0, 1, 5};
  EXPECT_EQ(resolve_footage_name(*state, "6-0-1000"), work() / "live-link.part");
}

// One library state and one question, with the exact entries expected back. An empty `plan` means
// no footage can be used.
struct PlanCase {
  const char* what;
  std::vector<const char*> files;  // in the footage folder, of VOD 1
  double from, to;
  std::vector<std::tuple<double, double, const char*, double>> plan;  // start, end, file, offset
};

// A file that starts after 0 is usable from 10 s past its start: the one from 60 serves from 70,
// which leaves 40 to 70 as a gap. A file from 0 serves at once. Where several cover the current
// time, the one ending last is taken, and the next entry starts where it stops.
TEST_F(Footage, PlansTakeTheFurthestFileFromItsUsableStartAndKeepGaps) {
  const PlanCase cases[] = {
      {"two files with a gap",
       {"1-0-40000.mkv", "1-60000-120000.mkv"},
       0,
       100,
       {{0, 40, "1-0-40000.mkv", 0}, {70, 100, "1-60000-120000.mkv", 60}}},
      {"the one that reaches further", {"1-0-40000.mkv", "1-0-90000.mkv"}, 10, 80, {{10, 80, "1-0-90000.mkv", 0}}},
      {"one after the other",
       {"1-0-40000.mkv", "1-20000-90000.mkv"},
       0,
       60,
       {{0, 40, "1-0-40000.mkv", 0}, {40, 60, "1-20000-90000.mkv", 20}}},
      {"before its usable start", {"1-70000-140000.mkv"}, 72, 78, {}},
      {"other VODs and unfinished files", {"2-0-90000.mkv", "1-0-90000.part.mkv", "1-x-2.mkv"}, 0, 50, {}},
  };
  for (const PlanCase& c : cases) {
    // The id is fixed at 1 because the file names carry it. Rows and files are cleared at the end
    // of each round so the next case can use it again.
    int64_t vod = add_vod({.id = 1});
    for (const char* f : c.files) put(footage() / f);
    auto plan = run_unpoisoned(state->write_library,
                               [&](larkspool::Library& l) { return plan_footage(*state, l, vod, c.from, c.to); });
    // An ASSERT, since the loop below indexes both lists by the same count.
    ASSERT_EQ(plan.size(), c.plan.size()) << c.what;
    for (size_t i = 0; i < plan.size(); ++i) {
      auto [start, end, file, offset] = c.plan[i];
      EXPECT_EQ(plan[i].start, start) << c.what;
      EXPECT_EQ(plan[i].end, end) << c.what;
      EXPECT_EQ(plan[i].path, (footage() / file).native()) << c.what;
      // The offset is the VOD time at which the file begins, so a place in the file is VOD time
      // minus offset: 70 with offset 60 is 10 s in.
      EXPECT_EQ(plan[i].offset, offset) << c.what;
      EXPECT_EQ(plan[i].name, fs::path(file).stem().native()) << c.what;
    }
    fs::remove_all(footage());
    fs::create_directories(footage());
    lib.prepare("DELETE FROM vods").run();
  }
}

TEST_F(Footage, FindCoversFromTheUsableStartToTheEndWithinAMillisecond) {
  int64_t vod = add_vod({.duration = 300.0});
  fs::path file = put(footage() / (footage_name(vod, 70, 140) + ".mkv"));
  // Made old first, so that the access time checked below can only come from the lookup.
  used_ago(file, 5000s);
  auto find = [&](double from, double to) {
    return run_unpoisoned(state->write_library,
                          [&](larkspool::Library& l) { return find_footage(*state, l, vod, from, to); });
  };
  auto found = find(100, 110);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, file.native());
  EXPECT_EQ(found->offset, 70);
  EXPECT_EQ(found->name, footage_name(vod, 70, 140));
  struct stat st {};
  ::stat(file.c_str(), &st);
  // A hit sets the access time from the state's clock, so a file that was just found counts as
  // just used.
  EXPECT_EQ(st.st_atim.tv_sec, larkspool::unix_seconds(*state->clock));  // touched
  EXPECT_FALSE(find(75, 90));
  // The file from 70 is usable from 80, which is why 75 fails above. Its end allows one
  // millisecond of rounding: 140.001 is still covered, 140.0025 is not.
  EXPECT_TRUE(find(80, 140.001));
  EXPECT_FALSE(find(80, 140.0025));
}

TEST_F(Footage, TheGrowingDownloadIsPlannedThroughTheMediaServer) {
  int64_t vod = add_vod({.duration = 300.0});
  const std::string name = footage_name(vod, 70, 140);
  // The file has to exist, as a fetch whose file is missing is passed over.
  fs::path growing = put(work() / ("footage-" + name + ".mkv.part"));
  *state->jobs->footage.fetch.lock() = FootageFetch{growing, vod, 70, 140, 95};
  auto plan = run_unpoisoned(state->write_library,
                             [&](larkspool::Library& l) { return plan_footage(*state, l, vod, 90, 100); });
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].start, 90);
  // The fetch has reached 95, and the last second is held back, so the plan stops at 94 although
  // 100 was asked for.
  EXPECT_EQ(plan[0].end, 94);
  EXPECT_EQ(plan[0].path, address(name));
  EXPECT_EQ(plan[0].offset, 70);
  auto find = [&](double from, double to) {
    return run_unpoisoned(state->write_library,
                          [&](larkspool::Library& l) { return find_footage(*state, l, vod, from, to); });
  };
  // A range is found only when it lies wholly within the usable part: 90 to 94 does, 90 to 100
  // runs past it.
  ASSERT_TRUE(find(90, 94));
  EXPECT_EQ(find(90, 94)->path, address(name));
  EXPECT_FALSE(find(90, 100));
  EXPECT_FALSE(find(75, 90));  // before its usable start
}

// A VOD with a source path needs no sections: the entry points at the file itself and carries no
// section name.
TEST_F(Footage, AVodWithItsOwnFilePlansAsOneEntry) {
  int64_t vod = add_vod({.duration = 10.0});
  fs::path own = put(dir / "own.mkv");
  lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(vod, own.string()).run();
  auto plan =
      run_unpoisoned(state->write_library, [&](larkspool::Library& l) { return plan_footage(*state, l, vod, 0, 500); });
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].path, own.native());
  // The end is the one asked for; the plan doesn't cut it to the 10 s duration.
  EXPECT_EQ(plan[0].end, 500);
  EXPECT_FALSE(plan[0].name);
  // An unknown VOD gives an empty plan and not an error.
  auto missing =
      run_unpoisoned(state->write_library, [&](larkspool::Library& l) { return plan_footage(*state, l, 999, 0, 5); });
  EXPECT_TRUE(missing.empty());
}

// Matroska bytes: element ids as stored, sizes in the eight-byte form.
std::string bytes(std::initializer_list<int> b) {
  std::string out;
  for (int v : b) out.push_back(char(v));
  return out;
}
// Builds one element: id, size, payload. With `open` the size bits are all ones, which in Matroska
// means unknown, as in a file still being written.
std::string element(uint32_t id, const std::string& payload, bool open = false) {
  std::string out;
  // Leading zero bytes of the id are dropped, so 0x4282 is stored as 42 82. Zero bytes after the
  // first stored one are kept.
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!out.empty() || (id >> shift) & 0xFF) out.push_back(char((id >> shift) & 0xFF));
  out.push_back('\x01');
  // The 01 before this marks a size of eight bytes, with the value in the last seven, highest
  // first. A payload of 5 bytes gives 01 00 00 00 00 00 00 05.
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(open ? '\xFF' : char((payload.size() >> shift) & 0xFF));
  return out + payload;
}
// The payload is the track number in one byte, a time relative to the cluster of 0, the keyframe
// flag and one byte of data. Each block therefore sits exactly at its cluster's time.
std::string block(int track) { return element(larkspool::mkv::simple_block, bytes({0x80 | track, 0, 0, 0x80, 1})); }
// A cluster at `ms` ticks with one block of each track.
std::string cluster(uint32_t ticks, std::initializer_list<int> tracks) {
  // Three bytes, highest first: 90000 becomes 01 5F 90. That is room for ticks up to 16777215.
  std::string time = bytes({int(ticks >> 16) & 0xFF, int(ticks >> 8) & 0xFF, int(ticks) & 0xFF});
  std::string blocks;
  for (int t : tracks) blocks += block(t);
  return element(larkspool::mkv::cluster, element(larkspool::mkv::timecode, time) + blocks);
}
// The segment's size is left open by default, as in a download that is still growing.
std::string file_of(const std::string& children, bool open_segment = true) {
  return element(larkspool::mkv::ebml_header, element(0x4282, "matroska")) +
         element(larkspool::mkv::segment, children, open_segment);
}
// The three bytes are 500000 nanoseconds per tick in place of the usual million, so 76000 ticks
// are 38 s.
const std::string half_scale =
    element(larkspool::mkv::info, element(larkspool::mkv::timecode_scale, bytes({0x07, 0xA1, 0x20})));

// Each track counts up to its latest block and the slowest one decides. Video at 38 s in a section
// from 70 gives 108 reached. The page is told one second less, 107, and no more than the section's
// end.
TEST_F(Footage, TheWatcherTakesTheTimeEveryTrackHasReached) {
  // The cluster at 90 s loses its last two bytes, so it is shorter than its stated size. Its time
  // must not count, and the case using it stays at 20 s: 90 reached, 89 usable.
  const std::string cut = cluster(90000, {1, 2});
  // `reached` is what the shared fetch gets and `usable` what the page gets. The case ending at
  // 100 shows that only the second is capped: 80 s in is 150 reached but 100 usable.
  const struct {
    const char* what;
    std::string file;
    double end;
    std::optional<double> reached, usable;
  } cases[] = {
      {"audio to 40 s, video to 38 s", file_of(cluster(0, {1, 2}) + cluster(38000, {1, 2}) + cluster(40000, {2})), 140,
       108, 107},
      {"a closed segment", file_of(cluster(38000, {1, 2}), false), 140, 108, 107},
      {"half ticks", file_of(half_scale + cluster(76000, {1, 2}) + cluster(80000, {2})), 140, 108, 107},
      {"a cut-off cluster counts nothing", file_of(cluster(20000, {1, 2}) + cut.substr(0, cut.size() - 2)), 140, 90,
       89},
      {"video alone", file_of(cluster(30000, {1})), 140, 100, 99},
      {"no further than the section's end", file_of(cluster(80000, {1, 2})), 100, 150, 100},
      {"no blocks", file_of(cluster(5000, {})), 140, std::nullopt, std::nullopt},
      {"not Matroska", "RIFF....", 140, std::nullopt, std::nullopt},
  };
  int64_t vod = 4;
  for (const auto& c : cases) {
    const std::string prefix = "footage-" + footage_name(vod, 70, c.end);
    const fs::path file = put(work() / (prefix + ".mkv.part"), c.file);
    *state->jobs->footage.fetch.lock() = std::nullopt;
    // A new state for each case, since the watcher stays silent when nothing differs from what it
    // last sent.
    WatchState last;
    watch_footage_pass(*state, {work(), prefix, 70, c.end, vod}, 0.25, last);
    // The events pile up over the cases, so the newest is this one's.
    Json sent = progress().back();
    EXPECT_EQ(sent, Json({{"vod_id", vod},
                          {"from", 70.0},
                          {"to", c.end},
                          {"progress", 0.25},
                          {"usable", c.usable ? Json(*c.usable) : Json(nullptr)}}))
        << c.what;
    auto fetch = *state->jobs->footage.fetch.lock();
    // Without a block to go by there is no fetch at all, so plans are not sent to a file that
    // can't be read yet.
    ASSERT_EQ(fetch.has_value(), c.reached.has_value()) << c.what;
    if (fetch) {
      EXPECT_EQ(fetch->path, file) << c.what;
      EXPECT_EQ(fetch->usable, *c.reached) << c.what;
    }
    fs::remove(file);
    ++vod;
  }
}

TEST_F(Footage, TheWatcherSendsOnlyWhatChanged) {
  WatchedSection section{work(), "footage-" + footage_name(3, 70, 140), 70, 140, 3};
  WatchState last;
  watch_footage_pass(*state, section, 0, last);  // no file yet: sent all the same
  ASSERT_EQ(progress().size(), 1u);
  EXPECT_EQ(progress()[0]["usable"], nullptr);
  // The same progress and still nothing usable: no second event.
  watch_footage_pass(*state, section, 0, last);
  EXPECT_EQ(progress().size(), 1u);
  // A change in progress alone is enough to send, even while nothing is usable.
  watch_footage_pass(*state, section, 0.2, last);
  watch_footage_pass(*state, section, 0.3, last);
  ASSERT_EQ(progress().size(), 3u);
  EXPECT_EQ(progress()[2]["progress"], 0.3);
  // One cluster at 10 s puts the reached time at 80 and the usable time at 79. Progress stays at
  // 0.3, so it is the usable time that triggers this event.
  put(work() / (section.prefix + ".mkv.part"), file_of(cluster(10000, {1})));
  watch_footage_pass(*state, section, 0.3, last);
  ASSERT_EQ(progress().size(), 4u);
  EXPECT_EQ(progress()[3]["usable"], 79.0);
  fs::remove(work() / (section.prefix + ".mkv.part"));  // renamed away: the last value stays
  watch_footage_pass(*state, section, 0.3, last);
  EXPECT_EQ(progress().size(), 4u);
  // The fetch outlives the file's disappearance as well, still with the 80 reached and not the 79
  // that was sent.
  EXPECT_EQ(state->jobs->footage.fetch.lock()->value().usable, 80.0);
}

// An edit in the library with one piece of `vod`; a NULL end when none.
void add_edit_piece(larkspool::Library& lib, int64_t vod, double start, std::optional<double> end) {
  // max() over an empty table still gives one row, a NULL that coalesce turns into 0, so the first
  // clip gets id 1.
  lib.prepare(
         "INSERT INTO clips (id, title, created_at, position) SELECT coalesce(max(id), 0) + 1, 'e', 0, 9 FROM clips")
      .run();
  // Left unset, this binds as NULL, which stands for a piece with no end.
  std::optional<int64_t> end_flicks;
  if (end) end_flicks = larkspool::flicks_from_seconds(*end);
  // The last inserted row is still the clip from above when the values are bound, and that ties
  // the piece to it. Another insert in between would break the link.
  lib.prepare("INSERT INTO items (clip_id, position, kind, vod_id, start, end) VALUES (?1, 0, 'piece', ?2, ?3, ?4)")
      .bind_all(lib.last_insert_rowid(), vod, larkspool::flicks_from_seconds(start), end_flicks)
      .run();
}

// VOD 5 has no piece, so age alone decides: 3601 s goes, 3599 s stays, and so does a time in the
// future. The piece from 100 to 110 keeps 70 to 140, but not the file that starts at 110, where it
// ends. The piece from 50 without an end keeps even 500 to 600, but not the file that stops at 50.
TEST_F(Footage, TheSweepDeletesWhatNoPieceNeedsAnHourAfterItsLastUse) {
  int64_t three = add_vod({.id = 3, .duration = 300.0});
  int64_t four = add_vod({.id = 4, .duration = std::nullopt});
  add_edit_piece(lib, three, 100, 110);
  add_edit_piece(lib, four, 50, std::nullopt);  // no end, and no known duration
  add_listed_vod({.id = 5});                    // a VOD's whole clip keeps nothing
  const struct {
    const char* name;
    std::chrono::seconds ago;
    bool stays;
  } table[] = {
      {"5-0-1000.mkv", 3601s, false},       {"5-0-2000.mkv", 3599s, true},       {"notes.txt", 3601s, false},
      {"5-0-3000.part.mkv", 9000s, true},   {"3-70000-140000.mkv", 9000s, true}, {"3-110000-200000.mkv", 9000s, false},
      {"4-500000-600000.mkv", 9000s, true}, {"4-0-50000.mkv", 9000s, false},     {"5-0-4000.mkv", -100s, true},
  };
  for (const auto& f : table) used_ago(put(footage() / f.name), f.ago);
  // A folder and a link under valid section names: the sweep removes regular files and leaves
  // these alone.
  fs::create_directory(footage() / "5-0-5000.mkv");
  fs::create_symlink(footage() / "5-0-1000.mkv", footage() / "5-0-6000.mkv");
  used_ago(footage() / "5-0-6000.mkv", 9000s);
  sweep_footage(*state, false);
  for (const auto& f : table) EXPECT_EQ(fs::exists(footage() / f.name), f.stays) << f.name;
  EXPECT_TRUE(fs::is_directory(footage() / "5-0-5000.mkv"));
  // Asked as a link because its target, 5-0-1000.mkv, has just been swept; fs::exists follows
  // links and would say no.
  EXPECT_TRUE(fs::is_symlink(footage() / "5-0-6000.mkv"));
}

// Clearing doesn't wait out the hour: files used 10 s ago go. What a piece needs, what is
// unfinished and the file used last are kept.
TEST_F(Footage, ClearingKeepsNeededAndUnfinishedFilesAndCountsWhatIsLeft) {
  int64_t three = add_vod({.id = 3, .duration = 300.0});
  add_edit_piece(lib, three, 100, 110);
  put(footage() / "3-70000-140000.mkv", std::string(100, 'n'));
  put(footage() / "3-0-1000.part.mkv", std::string(20, 'p'));
  used_ago(put(footage() / "3-110000-200000.mkv", std::string(7, 'o')), 10s);
  used_ago(put(footage() / "3-0-2000.mkv"), 10s);
  used_ago(put(footage() / "3-0-3000.mkv", ""), -5s);  // empty and most recently used: it stays
  fs::create_directory(footage() / "sub");
  put(footage() / "sub" / "inside.mkv", std::string(1000, 'i'));
  // The sum is the needed file, the unfinished one, the old one and the single byte `put` writes
  // by default. The empty file adds nothing, and the 1000 bytes in the subfolder are not counted.
  EXPECT_EQ(cmd_footage_bytes(*state), 100u + 20 + 7 + 1);
  cmd_clear_footage(*state);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(footage())) left.insert(e.path().filename().native());
  EXPECT_EQ(left, (std::set<std::string>{"3-70000-140000.mkv", "3-0-1000.part.mkv", "3-0-3000.mkv", "sub"}));
  // The 100 needed bytes and the 20 unfinished ones remain; the kept file used last is empty.
  EXPECT_EQ(cmd_footage_bytes(*state), 120u);
  fs::remove_all(footage());
  // A missing folder counts as 0 bytes and is no error.
  EXPECT_EQ(cmd_footage_bytes(*state), 0u);
}

TEST_F(Footage, RequestsQueueOnceAndForgettingAVodDropsItsWorkOnly) {
  FootageState& f = state->jobs->footage;
  const FootageRequest a{1, 0, 10}, b{2, 5, 15}, c{1, 20, 30};
  request_footage(*state, {a, b, c});
  // Requests equal in VOD and both times are already queued, so the second batch adds nothing and
  // the order stays.
  request_footage(*state, {a, b, c});
  EXPECT_EQ(*f.queue.lock(), (std::deque<FootageRequest>{a, b, c}));
  larkspool::CancelFlag running = larkspool::new_cancel_flag();
  *f.current.lock() = {b, running};
  // VOD 1 loses both its requests from either side of b. The running download belongs to VOD 2, so
  // its flag stays down.
  forget_vod_footage(*state, 1);
  EXPECT_EQ(*f.queue.lock(), (std::deque<FootageRequest>{b}));
  EXPECT_FALSE(larkspool::is_set(running));
  // Now the running download is the forgotten VOD's: the queue is emptied and the flag raised,
  // which tells the download to stop.
  forget_vod_footage(*state, 2);
  EXPECT_TRUE(f.queue.lock()->empty());
  EXPECT_TRUE(larkspool::is_set(running));
}

TEST_F(Footage, TheFootageThreadWorksOffRequestsInOrderAndTellsEachOutcome) {
  int64_t vod = add_vod({.duration = 300.0});
  // The file is usable from 80 to 140, so both requests for this VOD below are covered and need no
  // yt-dlp.
  put(footage() / (footage_name(vod, 70, 140) + ".mkv"));
  // The thread lives as long as the process, idle once the queue is empty.
  larkspool::detach_started(start_footage_lane(*state, lane_row("footage").name));
  // The unknown VOD is placed in the middle to show that a failure is reported and the thread goes
  // on to the next request.
  request_footage(*state, {{vod, 100, 110}, {999, 12.5, 20}, {vod, 90, 120}});
  // The work happens on another thread, so the test waits for three outcomes before it compares
  // them.
  ASSERT_TRUE(events.wait_for([](const auto& all) {
    return std::count_if(all.begin(), all.end(), [](const auto& e) { return e.name == "footage"; }) >= 3;
  }));
  EXPECT_EQ(events.named("footage"), (std::vector<Json>{{{"vod_id", vod}, {"error", nullptr}},
                                                        {{"vod_id", 999}, {"error", "That VOD is gone."}},
                                                        {{"vod_id", vod}, {"error", nullptr}}}));
  EXPECT_TRUE(progress().empty());  // covered ranges download nothing
  // With the queue worked off no request is current, so no cancel flag is left for a later forget
  // to raise.
  EXPECT_FALSE(state->jobs->footage.current.lock()->cancel);
}

TEST_F(Footage, ACancelWhileWaitingForAnotherDownloadSendsNothing) {
  int64_t vod = add_vod();
  // Holds the lock that downloads take turns on until the test ends, so the waiting thread can
  // only get out through its cancel flag.
  std::unique_lock other(state->jobs->footage.busy);
  larkspool::CancelFlag cancel = larkspool::new_cancel_flag();
  std::string outcome;
  std::thread waiting([&] {
    outcome = larkspool::testing::error_of([&] { download_footage(*state, vod, std::nullopt, cancel, {}, 0, 10); });
  });
  // This may come before or after the thread starts to wait; the outcome is the same. `outcome` is
  // read only after the join, when the thread can no longer write it.
  larkspool::raise_flag(cancel);
  waiting.join();
  EXPECT_EQ(outcome, "canceled");
  EXPECT_TRUE(progress().empty());
}

TEST_F(Footage, ACoveredRangeReturnsAtOnceAndAMissingVodIsGone) {
  int64_t vod = add_vod({.duration = 3.0});
  // With a duration of 3 s the margins have nowhere to go, so the section is 0 to 3 and this file
  // covers the whole request.
  put(footage() / (footage_name(vod, 0, 3) + ".mkv"));
  download_footage(*state, vod, std::nullopt, larkspool::new_cancel_flag(), {}, 0, 3);
  EXPECT_TRUE(progress().empty());
  EXPECT_EQ(larkspool::testing::error_of([&] { download_footage(*state, 999, std::nullopt, nullptr, {}, 0, 3); }),
            "That VOD is gone.");
  // The file is never created, so the VOD's source path leads nowhere. The error then names the
  // VOD by its title, and no download is tried in its place.
  fs::path own = dir / "own.mkv";
  int64_t local = add_vod({.title = "Mine"});
  lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(local, own.string()).run();
  EXPECT_EQ(larkspool::testing::error_of([&] { download_footage(*state, local, std::nullopt, nullptr, {}, 0, 3); }),
            "“Mine” isn't where it was on this computer.");
  EXPECT_TRUE(progress().empty());
}

// The width a baseline JPEG's frame header gives; 0 when it has none.
int jpeg_width(const std::string& jpeg) {
  // The scan starts after the two opening bytes and looks for FF C0 or FF C2, a baseline or
  // progressive frame header. Length, precision and height come after the marker, so the width is
  // in bytes 7 and 8, high byte first: 03 C0 is 960. The loop bound keeps byte 8 inside the
  // string.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2))
      return uint8_t(jpeg[i + 7]) << 8 | uint8_t(jpeg[i + 8]);
  return 0;
}

TEST_F(Footage, APictureOfAVodComesFromTheFootageThatShowsItsTime) {
  int64_t vod = add_vod({.duration = 300.0});
  // The name promises 70 to 140, but the file made below holds only 40 s of picture, so it really
  // ends at 110.
  const fs::path file = footage() / (footage_name(vod, 70, 140) + ".mkv");
  larkspool::testing::make_fixture(file, {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=5:duration=40", "-c:v",
                                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  std::string picture = cmd_vod_frame(*state, vod, 100, 1920).data;
  // VOD time 100 is 30 s into the file. Asked for 1920 from a picture 1280 wide, the command gives
  // 960, its upper limit; the smaller request below gets the width it asked for.
  EXPECT_EQ(jpeg_width(picture), 960);
  EXPECT_EQ(jpeg_width(cmd_vod_frame(*state, vod, 100, 320).data), 320);
  EXPECT_TRUE(cmd_vod_frame(*state, vod, 75, 320).data.empty());   // before its usable start
  EXPECT_TRUE(cmd_vod_frame(*state, vod, 125, 320).data.empty());  // file time 55 s: past its end
  // A VOD that doesn't exist gives an empty picture, the same answer as a time without footage.
  EXPECT_TRUE(cmd_vod_frame(*state, 999, 100, 320).data.empty());
}

}  // namespace
}  // namespace larkspool::desktop
