/*
 * Tests the Matroska reading from single headers up to whole files. Small builders put elements
 * together byte by byte: el wraps a payload in an id and a size, and block, cluster and segment
 * nest on top of it. The rule being checked is that the playable time is the smallest of the
 * tracks' latest block times, counted over whole clusters. For files made by the real ffmpeg, the
 * expected time is worked out separately from ffprobe's packet list, and the file is then cut at
 * many offsets.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/files.h"
#include "core/media/matroska.h"
#include "core/media/tests/media_test_util.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

// Taking ints lets the tables write values such as 0xFF without a cast at each one.
std::string bytes(std::initializer_list<int> b) {
  std::string out;
  for (int v : b) out.push_back(char(v));
  return out;
}

// An id's bytes as stored (its value without leading zero bytes).
std::string id_bytes(uint32_t id) {
  // Leading zero bytes are skipped until the first non-zero one: 0xA3 gives one byte, 0x1A45DFA3
  // gives four. The shift == 0 test makes id 0 still yield one byte.
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!out.empty() || (id >> shift) & 0xFF || shift == 0) out.push_back(char((id >> shift) & 0xFF));
  return out;
}

// A declared size in the eight-byte form.
std::string size8(uint64_t n) {
  // The first byte 01 announces seven more, which leaves 56 bits for the value: 300 becomes 01 00
  // 00 00 00 00 01 2C. Larger values would lose their upper bits.
  std::string out(1, '\x01');
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(char((n >> shift) & 0xFF));
  return out;
}
// In EBML a size whose value bits are all ones means that the size is unknown.
const std::string open_size = bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

// The size is taken from the finished payload, so nested elements declare correct sizes unless a
// test builds a header by hand.
std::string el(uint32_t id, const std::string& payload) { return id_bytes(id) + size8(payload.size()) + payload; }
std::string uint_el(uint32_t id, std::initializer_list<int> value) { return el(id, bytes(value)); }

// A SimpleBlock (or Block) of a track below 127 at a time relative to its cluster.
std::string block(uint8_t track, int16_t rel, uint32_t id = mkv::simple_block) {
  // The layout is the track number with its length bit, the relative time as a signed 16-bit
  // big-endian number, a flags byte and three bytes of data. A time of -800 is stored as FC E0.
  return el(id, bytes({0x80 | track, (uint16_t(rel) >> 8) & 0xFF, uint16_t(rel) & 0xFF, 0x80, 1, 2, 3}));
}
// The Timecode comes first, so it applies to all blocks among the children.
std::string cluster(std::initializer_list<int> timecode, const std::string& children) {
  return el(mkv::cluster, uint_el(mkv::timecode, timecode) + children);
}
const std::string ebml = el(mkv::ebml_header, el(0x4282, "matroska"));
std::string segment(const std::string& children) { return ebml + el(mkv::segment, children); }

fs::path write_at(const TempDir& t, const std::string& content, const std::string& name = "f.mkv") {
  // The temporary stream is closed at the end of this statement, so the file is complete when its
  // path is returned.
  std::ofstream(t / name, std::ios::binary) << content;
  return t / name;
}

// The end is given apart from the file's real length, so a test can stop the reader before the
// last byte.
GrowingFileReader reader_over(const fs::path& path, uint64_t end, size_t capacity = 64 << 10) {
  return GrowingFileReader(Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), end, capacity);
}

std::optional<double> playable(const std::string& content) {
  TempDir t;
  return matroska_playable_seconds(write_at(t, content));
}

}  // namespace

TEST(EbmlHeader, IdsAndSizes) {
  // The leading zero bits of the first byte give the width. The size FF has seven value bits, all
  // ones, so it is 127 and open; 40 7F is also 127, but in fourteen bits, and so it's an ordinary
  // size. An id starting with 08 is five bytes long, of which the last four are kept. A first byte
  // of 00 has no length bit and is refused, as is an id or a size that is cut short.
  struct Case {
    std::string in;
    std::optional<EbmlHeader> want;
  } cases[] = {
      {bytes({0x1A, 0x45, 0xDF, 0xA3, 0xFF}), EbmlHeader{mkv::ebml_header, 127, true}},
      {bytes({0xA3, 0x7F, 0xFF}), EbmlHeader{0xA3, 16383, true}},
      {bytes({0xA3, 0x40, 0x7F}), EbmlHeader{0xA3, 127, false}},
      {bytes({0xA3, 0xFE}), EbmlHeader{0xA3, 126, false}},
      {bytes({0x2A, 0xD7, 0xB1, 0x82}), EbmlHeader{mkv::timecode_scale, 2, false}},
      {bytes({0x08, 1, 2, 3, 4, 0x81}), EbmlHeader{0x01020304, 1, false}},  // last 4 id bytes
      {bytes({0xA3}) + open_size, EbmlHeader{0xA3, (uint64_t(1) << 56) - 1, true}},
      {bytes({0x00, 0x81}), std::nullopt},
      {bytes({0xA3, 0x00}), std::nullopt},
      {bytes({0x1A, 0x45}), std::nullopt},
      {bytes({0xA3, 0x40}), std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir t;
    GrowingFileReader r = reader_over(write_at(t, c.in), c.in.size());
    auto got = read_ebml_header(r);
    // Comparing presence first, with an ASSERT, keeps the dereferences below valid.
    ASSERT_EQ(bool(got), bool(c.want)) << ::testing::PrintToString(c.in);
    if (!got) continue;
    EXPECT_EQ(got->id, c.want->id);
    EXPECT_EQ(got->size, c.want->size);
    EXPECT_EQ(got->open, c.want->open);
    EXPECT_EQ(r.position(), c.in.size()) << "at the first data byte";
  }
  TempDir t;
  // The file holds three bytes but the end is set to 0, so the given end decides, not the file's
  // length.
  GrowingFileReader at_end = reader_over(write_at(t, bytes({0xA3, 0x81, 0})), 0);
  EXPECT_EQ(read_ebml_header(at_end), std::nullopt);
  EXPECT_EQ(at_end.position(), 0u) << "nothing read at the end";
}

TEST(GrowingFileReader, SeeksInAndBeyondItsBuffer) {
  TempDir t;
  // The file has ten bytes, but the end is 8 and the buffer holds 4, so the seeks below land both
  // inside and outside the buffered part.
  GrowingFileReader r = reader_over(write_at(t, "abcdefghij"), 8, 4);
  EXPECT_EQ(r.read_byte(), 'a');
  EXPECT_TRUE(r.seek(3));
  EXPECT_EQ(r.read_byte(), 'd');  // inside the buffer
  EXPECT_TRUE(r.seek(0));
  EXPECT_EQ(r.read_byte(), 'a');  // back inside it
  EXPECT_TRUE(r.seek(6));
  EXPECT_EQ(r.read_byte(), 'g');  // past it
  // The end itself is a valid position. The refused seek to 9 must leave the reader there, which
  // the last check confirms.
  EXPECT_TRUE(r.seek(8));
  EXPECT_FALSE(r.seek(9)) << "never past the end";
  EXPECT_EQ(r.position(), 8u);
}

TEST(BlockTime, RelativeTimesAndTracks) {
  TempDir t;
  // Three blocks lie at offsets 0, 4 and 8. The last one stops after its time, so the track number
  // and the time must be enough for the reader.
  std::string blocks = bytes({0x81, 0xFF, 0xFF, 0x80}) + bytes({0x40, 0x02, 0x00, 0x10}) + bytes({0x81, 0x00, 0x05});
  GrowingFileReader r = reader_over(write_at(t, blocks), blocks.size());
  TrackTimes tracks;
  ASSERT_TRUE(read_block_time(r, 1000, tracks));
  // The 16-bit time is signed: FFFF is -1, and 1000 - 1 is 999.
  EXPECT_EQ(tracks[1], 999) << "0xFFFF is one unit before the cluster time";
  // The seek puts the next read on the first byte of a block, past the flags byte of the one
  // before.
  ASSERT_TRUE(r.seek(4));
  ASSERT_TRUE(read_block_time(r, 1000, tracks));
  EXPECT_EQ(tracks[2], 1016) << "a two-byte track number";
  ASSERT_TRUE(r.seek(8));
  // This block works out to 0 + 5 = 5, which is less than the 999 already kept for track 1.
  ASSERT_TRUE(read_block_time(r, 0, tracks));
  EXPECT_EQ(tracks[1], 999) << "an earlier block leaves the latest time";
  EXPECT_FALSE(read_block_time(r, 0, tracks)) << "nothing left";
  // With no track there is no time; with several, the track that is furthest behind decides.
  EXPECT_EQ(earliest_track_time({}), std::nullopt);
  EXPECT_EQ(earliest_track_time({{1, 5000}, {2, 4200}}), 4200);
}

TEST(MatroskaWalk, SyntheticFiles) {
  // Track 1 reaches 5000 and track 2 reaches 5000 - 800 = 4200. At the default scale of one
  // millisecond the answer is 4.2 s.
  const std::string two_tracks = cluster({0x13, 0x88}, block(1, 0) + block(2, -800));  // 5000, 4200
  // This cluster stands at 10000, so counting it by mistake would move the answer from 4.2 to 10.
  const std::string later_cluster = cluster({0x27, 0x10}, block(1, 0) + block(2, 0));
  // The declared sizes stay as they were, so the last cluster claims more bytes than the file has.
  auto cut_short = [](std::string s, size_t by) { return s.substr(0, s.size() - by); };
  // Scaled times are value times TimecodeScale in nanoseconds: 0x0BB8 is 3000 and 0x07A120 is
  // 500000, which gives 1.5 s. In the case with the late Timecode, the first block is at 0 + 10
  // and the second at 2000 + 5, hence 2.005 s. Content that can't be used gives no value, not an
  // error.
  struct Case {
    const char* what;
    std::string file;
    std::optional<double> seconds;
  } cases[] = {
      {"two tracks", segment(two_tracks), 4.2},
      {"TimecodeScale 500000",
       segment(el(mkv::info, uint_el(mkv::timecode_scale, {0x07, 0xA1, 0x20})) + cluster({0x0B, 0xB8}, block(1, 0))),
       1.5},
      {"TimecodeScale of two bytes",
       segment(el(mkv::info, uint_el(0x4489, {0x40}) + uint_el(mkv::timecode_scale, {0x03, 0xE8})) +
               cluster({0x13, 0x88}, block(1, 0))),
       5000 * 1000 / 1e9},
      {"a Timecode after blocks applies to the later ones",
       segment(cluster({0x00}, block(1, 10) + uint_el(mkv::timecode, {0x07, 0xD0}) + block(1, 5))), 2.005},
      {"a Block inside a BlockGroup",
       segment(cluster({0x03, 0xE8}, el(mkv::block_group, uint_el(0x9B, {1}) + block(1, 500, mkv::block)))), 1.5},
      {"other top-level elements are skipped", segment(el(0x1654AE6B, std::string(300, 'x')) + two_tracks), 4.2},
      {"an open Segment", ebml + id_bytes(mkv::segment) + open_size + two_tracks, 4.2},
      {"nothing past the Segment's declared end",
       ebml + id_bytes(mkv::segment) + size8(two_tracks.size()) + two_tracks + later_cluster, 4.2},
      {"a Cluster still being written", cut_short(segment(two_tracks + later_cluster), 3), 4.2},
      {"a Cluster of open size stops the walk",
       segment(id_bytes(mkv::cluster) + open_size + uint_el(mkv::timecode, {0x10}) + block(1, 0)), std::nullopt},
      {"a Timecode longer than 8 bytes",
       segment(el(mkv::cluster, el(mkv::timecode, std::string(9, '\0')) + block(1, 0))), std::nullopt},
      {"no Cluster yet", segment(el(mkv::info, uint_el(mkv::timecode_scale, {0x0F, 0x42, 0x40}))), std::nullopt},
      {"a cut inside the first header", ebml.substr(0, 3), std::nullopt},
      {"not Matroska", el(0x4286, "x") + el(mkv::segment, two_tracks), std::nullopt},
      {"an open EBML header", id_bytes(mkv::ebml_header) + open_size + el(mkv::segment, two_tracks), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(playable(c.file), c.seconds) << c.what;
  // A file that can't be opened throws, unlike one whose content makes no sense.
  EXPECT_THROW(matroska_playable_seconds("/no/such/file.mkv"), Error);
}

namespace {

struct Packet {
  int stream;
  int64_t pts;
  uint64_t pos;
};

// Every packet of a file as ffprobe reads it: stream, time in ms, offset.
std::vector<Packet> packets_of(const fs::path& file) {
  std::vector<Packet> out;
  for (const auto& line : lines_of(run_real("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts,pos",
                                                        "-of", "csv=p=0", file.string()}))) {
    Packet p;
    char comma;
    std::istringstream in(line);
    // A row that doesn't parse as three numbers, such as one with N/A for its time, is left out.
    if (in >> p.stream >> comma >> p.pts >> comma >> p.pos) out.push_back(p);
  }
  return out;
}

// Where the clusters begin: the Cluster id followed by a size and the cluster's first child,
// its CRC-32 or its Timecode.
std::vector<uint64_t> cluster_starts(const std::string& file) {
  std::vector<uint64_t> out;
  const std::string id = id_bytes(mkv::cluster);
  // The id's four bytes can also turn up inside picture or sound data, so each hit has to pass the
  // checks below.
  for (size_t at = file.find(id); at != std::string::npos; at = file.find(id, at + 1)) {
    size_t size_at = at + 4;
    // A size byte of zero has no length bit, and the loop below would find nothing to stop at.
    if (size_at >= file.size() || file[size_at] == 0) continue;
    // Counts the zero bits before the length bit, which is the number of size bytes that follow. A
    // size starting with 01 has seven more, so the first child lies at + 12.
    int further = 0;
    while (!(uint8_t(file[size_at]) & (0x80 >> further))) ++further;
    size_t child = size_at + 1 + size_t(further);
    if (child < file.size() && (uint8_t(file[child]) == 0xBF || uint8_t(file[child]) == 0xE7)) out.push_back(at);
  }
  return out;
}

// The seconds every stream has reached with the packets that lie before `offset`.
std::optional<double> reached_before(const std::vector<Packet>& packets, uint64_t offset) {
  std::map<int, int64_t> latest;
  // Packets needn't come in time order, so the largest time is kept, not the last. The right side
  // of the assignment is evaluated first, so count still sees whether the stream is new; a new one
  // starts from its own time and not from zero.
  for (const auto& p : packets)
    if (p.pos < offset) latest[p.stream] = std::max(latest.count(p.stream) ? latest[p.stream] : p.pts, p.pts);
  if (latest.size() < 2) return std::nullopt;  // a stream without data so far
  // Playback needs every stream, so the one that is furthest behind sets the answer.
  int64_t least = INT64_MAX;
  for (const auto& [stream, pts] : latest) least = std::min(least, pts);
  return double(least) / 1000.0;
}

// Cuts the file at offsets around each cluster start: the answer is always the time of the
// last whole cluster.
void check_cuts(const fs::path& full, const TempDir& t) {
  std::string content = read_file(full);
  std::vector<Packet> packets = packets_of(full);
  std::vector<uint64_t> starts = cluster_starts(content);
  // Too few clusters or packets would make the loop below prove little, so the fixture is checked
  // first.
  ASSERT_GE(starts.size(), 5u);
  ASSERT_GE(packets.size(), 100u);
  std::set<double> answers;
  for (size_t k = 0; k < starts.size(); ++k) {
    // The last cluster has no successor; the end of the file stands in for it.
    uint64_t next = k + 1 < starts.size() ? starts[k + 1] : content.size();
    // The cuts fall right before the cluster, inside its four-byte id, shortly after its header
    // and about halfway through. Cluster k is incomplete each time, so the packets before its
    // start decide. For the first cluster that means no answer.
    for (uint64_t cut : {starts[k], starts[k] + 2, starts[k] + 20, (starts[k] + next) / 2}) {
      fs::path part = write_at(t, content.substr(0, cut), "part.mkv");
      auto got = matroska_playable_seconds(part);
      EXPECT_EQ(got, reached_before(packets, starts[k]))
          << "cut at " << cut << ", cluster " << k << " begins at " << starts[k];
      // Collecting the distinct answers shows that the result really moves with the cuts.
      if (got) answers.insert(*got);
    }
  }
  EXPECT_GE(answers.size(), 4u) << "the answer grows with the file";
  auto whole = reached_before(packets, content.size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(matroska_playable_seconds(full), whole);
  EXPECT_GT(*whole, 3.5);
}

// One picture and one sound stream of four seconds each. The limit of 400 ms per cluster splits
// them into enough clusters for check_cuts. The caller adds the output.
const Args av_source = {"-f",
                        "lavfi",
                        "-i",
                        "testsrc=size=160x120:rate=25:duration=4",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=duration=4",
                        "-c:v",
                        "libx264",
                        "-pix_fmt",
                        "yuv420p",
                        "-c:a",
                        "pcm_s16le",
                        "-cluster_time_limit",
                        "400"};

}  // namespace

TEST(MatroskaWalk, RealFileCutAtSeveralOffsets) {
  TempDir t;
  check_cuts(make_fixture(t / "full.mkv", av_source), t);
}

TEST(MatroskaWalk, RealStreamWithAnOpenSegment) {
  TempDir t;
  // ffmpeg can't seek back in a pipe to fill in the Segment's size, so that size stays open.
  std::string stream = run_real(
      "ffmpeg", with_args(with_args({"-hide_banner", "-loglevel", "error"}, av_source), {"-f", "matroska", "pipe:1"}));
  fs::path full = write_at(t, stream, "stream.mkv");
  // This local name hides the builder function segment for the rest of the test.
  size_t segment = stream.find(id_bytes(mkv::segment));
  ASSERT_NE(segment, std::string::npos);
  // The id takes four bytes, so the eight bytes of the size begin at segment + 4.
  ASSERT_EQ(stream.substr(segment + 4, 8), open_size) << "written to a pipe, the Segment's size is open";
  check_cuts(full, t);
}
