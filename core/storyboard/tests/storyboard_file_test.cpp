/*
 * Checks the storyboard format, geometry, fill order and lookups against small files built in
 * memory. Most file tests start from Written, which encodes a header for 8 slots, gathers records
 * in a string and writes it out when opened, so a test can cut or spoil the bytes first. Its media
 * path has 13 characters, which puts the end of the header at 12 + 13 + 44 = 69 bytes and fixes
 * the offsets that the spoiling cases use.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/files.h"
#include "core/media/tests/media_test_util.h"
#include "core/storyboard/storyboard.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {
namespace fs = std::filesystem;
using testing::error_of;

TEST(StoryboardFillOrder, KnownOrders) {
  EXPECT_EQ(storyboard_fill_order(8), (std::vector<uint32_t>{4, 2, 6, 1, 3, 5, 7, 0}));
  // With 3 slots the quarters round to 0 and 2, so the second pass already completes the order.
  EXPECT_EQ(storyboard_fill_order(3), (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(storyboard_fill_order(1), (std::vector<uint32_t>{0}));
}

// Runs through each count from 1 to 3,600, since rounding could repeat or miss a slot at some
// sizes only. From 4 slots on, the middle and both quarters are distinct, which puts the first
// eighth in fourth place.
TEST(StoryboardFillOrder, EveryCountUpToTheLimitIsAPermutationWithTheEighthFourth) {
  for (uint32_t n = 1; n <= storyboard_slot_limit; ++n) {
    auto order = storyboard_fill_order(n);
    ASSERT_EQ(order.size(), n) << n;
    std::vector<bool> seen(n, false);
    for (uint32_t s : order) {
      ASSERT_LT(s, n) << n;
      ASSERT_FALSE(seen[s]) << n << " twice " << s;
      seen[s] = true;
    }
    if (n >= 4) {
      ASSERT_EQ(order[3], n / 8) << n;
    }
  }
}

// The rows cover both width limits, a length that stretches the interval, lengths of 0 and below,
// and a height of 0, which counts as 1 and so runs into the width limit.
TEST(StoryboardGeometry, Table) {
  struct Case {
    uint32_t w, h;
    double d;
    uint32_t width, count;
    double interval;
  } cases[] = {
      {1920, 1080, 600, 160, 300, 2}, {1080, 1920, 600, 50, 300, 2},      {4000, 100, 600, 720, 300, 2},
      {1, 1000, 600, 2, 300, 2},      {1920, 1080, 36000, 160, 3600, 10}, {1920, 1080, 1, 160, 1, 2},
      {1920, 1080, 0, 160, 1, 2},     {1920, 1080, -5, 160, 1, 2},        {320, 0, 3, 720, 2, 2},
  };
  for (const Case& c : cases) {
    StoryboardGeometry g = storyboard_geometry(c.w, c.h, c.d);
    EXPECT_EQ(g.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, 90u);
    EXPECT_EQ(g.count, c.count) << c.d;
    EXPECT_EQ(g.interval, c.interval) << c.d;
    EXPECT_EQ(g.duration, std::max(c.d, 0.0));
  }
}

// The members depend on their order: file is built from dir, and bytes from header. Records added
// after open() reach the disk only when open() is called again.
struct Written {
  testing::TempDir dir;
  fs::path file = dir / "1-0.sb";
  StoryboardHeader header{{"/videos/a.mp4", 1234, 5678}, {160, 90, 2.0, 8, 16.0}};
  std::string bytes = encode_storyboard_header(header);
  void add(uint32_t slot, double time, std::string jpeg) { bytes += encode_storyboard_record(slot, time, jpeg); }
  Storyboard open() {
    write_file_atomic(file, bytes);
    return open_storyboard(file);
  }
};

TEST(StoryboardFile, ReadsBackWhatWasWritten) {
  Written w;
  w.add(4, 8.0, "four");
  w.add(2, 4.0, "two");
  w.add(6, 4.0, "");  // the same key frame: stored once
  w.add(1, std::nan(""), "");
  Storyboard b = w.open();
  EXPECT_EQ(b.header.source, w.header.source);
  EXPECT_EQ(b.header.geometry, w.header.geometry);
  EXPECT_EQ(b.end_offset, w.bytes.size());
  ASSERT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(b.frames[0].time, 4.0);
  EXPECT_EQ(b.frames[1].time, 8.0);
  EXPECT_EQ(read_storyboard_frame(b, 4.0), "two");
  EXPECT_EQ(read_storyboard_frame(b, 8.0), "four");
  EXPECT_EQ(error_of([&] { read_storyboard_frame(b, 5.0); }), "no frame there");
  // The slot is made and keeps the time 4.0 although its record brought no picture; the bytes read
  // for 4.0 are those of slot 2.
  EXPECT_TRUE(b.slots[6] && *b.slots[6] == 4.0);
  EXPECT_TRUE(b.slots[1] && std::isnan(*b.slots[1]));
  EXPECT_FALSE(b.slots[0]);
  EXPECT_FALSE(b.complete());
}

TEST(StoryboardFile, ACutRecordEndsTheScanAtItsStart) {
  // Cuts of 1 and 15 bytes fall inside the 16-byte record head, 16 leaves the head without any
  // JPEG bytes, and 18 leaves two of the three.
  for (size_t cut : {1, 15, 16, 18}) {
    Written w;
    w.add(4, 8.0, "four");
    size_t whole = w.bytes.size();
    w.add(2, 4.0, "two");
    w.bytes.resize(whole + cut);
    Storyboard b = w.open();
    EXPECT_EQ(b.end_offset, whole) << cut;
    EXPECT_EQ(b.frames.size(), 1u) << cut;
    EXPECT_FALSE(b.slots[2]) << cut;
  }
}

TEST(StoryboardFile, ASlotPastTheCountEndsTheScanEvenBeforeGoodRecords) {
  Written w;
  // The count is 8, so the highest slot is 7. The scan can't trust the length in such a record,
  // and stops instead of skipping it.
  w.add(8, 1.0, "x");
  w.add(2, 4.0, "two");
  Storyboard b = w.open();
  EXPECT_TRUE(b.frames.empty());
  EXPECT_FALSE(b.slots[2]);
}

TEST(StoryboardFile, RecordsAppendedLaterAreFoundByAnotherScan) {
  Written w;
  w.add(4, 8.0, "four");
  Storyboard b = w.open();
  // The temporary stream is closed at the end of this statement, so the record is in the file
  // before the scan.
  std::ofstream(w.file, std::ios::app | std::ios::binary) << encode_storyboard_record(2, 4.0, "two");
  int fd = ::open(w.file.c_str(), O_RDONLY);
  // The scan goes on from the end_offset left by open(), and adds to the same board.
  read_storyboard_frames(b, fd);
  ::close(fd);
  EXPECT_EQ(read_storyboard_frame(b, 4.0), "two");
}

TEST(StoryboardFile, RefusesWhatIsNoStoryboard) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    std::string error;
  } cases[] = {
      {"magic", [](std::string& b) { b[0] = 'X'; }, "not a storyboard of this version"},
      {"version", [](std::string& b) { b[4] = 2; }, "not a storyboard of this version"},
      {"name length",
       [](std::string& b) {
         // Little-endian 1, 0, 1 makes 65,537, one more than the longest name allowed.
         b[10] = 1;
         b[9] = 0;
         b[8] = 1;
       },
       "not a storyboard"},
      {"interval", [](std::string& b) { b.replace(12 + 13 + 24, 8, std::string(8, '\0')); }, "not a storyboard"},
      {"count", [](std::string& b) { b.replace(12 + 13 + 32, 4, std::string("\x11\x0e\0\0", 4)); }, "not a storyboard"},
  };
  // Each case starts from a fresh valid header, so the one spoiled field is what causes the error.
  for (const Case& c : cases) {
    Written w;
    c.spoil(w.bytes);
    write_file_atomic(w.file, w.bytes);
    EXPECT_EQ(error_of([&] { open_storyboard(w.file); }), c.error) << c.what;
  }
  Written cut;
  // The first 12 bytes are whole and valid, but the name and the fields after it end early. Here
  // just the fact of an error is checked, not its wording.
  cut.bytes.resize(30);
  write_file_atomic(cut.file, cut.bytes);
  EXPECT_NE(error_of([&] { open_storyboard(cut.file); }), "(no error)");
  EXPECT_NE(error_of([&] { open_storyboard(cut.dir / "none.sb"); }), "(no error)");
}

TEST(StoryboardLookup, NearestPicture) {
  Written w;  // 8 slots 2 s apart
  w.add(4, 8.5, "a");
  // Marks slot 5 made without adding a picture, so 8.5 stays the latest one.
  w.add(5, 10.0, "");
  w.add(2, 4.0, "b");
  Storyboard b = w.open();
  struct Case {
    double t, within;
    std::optional<double> want;
  } cases[] = {
      {8.9, 0, 8.5},                           // slots 4 and 5 made: the last picture at or before
      {10.4, 0, 8.5},                          // slot 5 made, 6 not: nearest within the interval
      {11.0, 0, std::nullopt}, {7.0, 0, 8.5},  // slot 3 not made: 8.5 is 1.5 away, 4.0 is 3 away
      {6.25, 3, 4.0},                          // a tie goes to the earlier
      {14.0, 0, std::nullopt}, {14.0, 6, 8.5}, {14.0, std::nan(""), std::nullopt}, {-1.0, 0, std::nullopt},
  };
  // For 6.25 both pictures are 2.25 away, beyond the 2 s interval, so the answer needs the wider
  // reach of 3. At 14.0 the nearest is 5.5 away: a reach of 6 finds it, while NaN falls back to 2
  // and finds nothing.
  for (const Case& c : cases) EXPECT_EQ(nearest_storyboard_frame(b, c.t, c.within), c.want) << c.t;
}

TEST(StoryboardLookup, AFullyMadeStoryboardAnswersFarBackOrTheFirst) {
  Written w;
  w.add(0, 0.0, "");
  // Only slot 3 brings a picture; the others are made but empty, so each lookup has to end at 6.0.
  for (uint32_t s = 1; s < 8; ++s) w.add(s, s == 3 ? 6.0 : std::nan(""), s == 3 ? "x" : "");
  Storyboard b = w.open();
  EXPECT_TRUE(b.complete());
  // The reach is 2 s here, yet 6.0 is found from 9 s and 94 s away, because in a complete
  // storyboard distance is not checked. Before the first picture, the first is given.
  EXPECT_EQ(nearest_storyboard_frame(b, 15.0, 0), 6.0);
  EXPECT_EQ(nearest_storyboard_frame(b, 100.0, 0), 6.0);
  EXPECT_EQ(nearest_storyboard_frame(b, -1.0, 0), 6.0);
}

TEST(StoryboardIdentity, SizeAndTimeOfTheFile) {
  testing::TempDir dir;
  write_file_atomic(dir / "m.mp4", "12345");
  MediaIdentity id = media_identity(dir / "m.mp4");
  EXPECT_EQ(id.size, 5u);
  EXPECT_EQ(id.path, (dir / "m.mp4").string());
  EXPECT_GT(id.mtime_ns, 0u);
  // Only the start of the message is compared, as what follows includes the temporary path.
  EXPECT_EQ(error_of([&] { media_identity(dir / "gone.mp4"); }).rfind("read ", 0), 0u);
}

}  // namespace
}  // namespace larkspool
