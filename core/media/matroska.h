#pragma once
// How far a Matroska file that is still being written can be played: a single forward pass
// over what is on disk that enters only the segment, its Info and its clusters, reads each
// block only as far as its track and time, and skips everything else by its declared size.
// Nothing at or past the size the file had when the scan began is read, and a top-level
// element that does not end inside it (a cluster still being written) adds nothing.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/process/fd.h"

namespace larkspool {

namespace mkv {
inline constexpr uint32_t ebml_header = 0x1A45DFA3;
inline constexpr uint32_t segment = 0x18538067;
inline constexpr uint32_t info = 0x1549A966;
inline constexpr uint32_t timecode_scale = 0x2AD7B1;
inline constexpr uint32_t cluster = 0x1F43B675;
inline constexpr uint32_t timecode = 0xE7;
inline constexpr uint32_t simple_block = 0xA3;
inline constexpr uint32_t block_group = 0xA0;
inline constexpr uint32_t block = 0xA1;
inline constexpr uint64_t default_timecode_scale = 1'000'000;  // nanoseconds per unit
}  // namespace mkv

// A buffered reader of one file that never reads past `end`.
class GrowingFileReader {
public:
  // Takes the open file; `end` is its size when the scan began.
  GrowingFileReader(Fd file, uint64_t end, size_t capacity = 64 << 10);

  // The next byte; none at the end of the file or on a read error.
  std::optional<uint8_t> read_byte();
  // Moves to `target`; false past the end or when the file cannot be repositioned.
  bool seek(uint64_t target);
  uint64_t position() const { return position_; }
  uint64_t end() const { return end_; }

private:
  Fd file_;
  std::string buffer_;
  size_t fill_ = 0, at_ = 0;  // bytes in the buffer, and the next one to take
  uint64_t position_ = 0;     // the file offset of the next byte taken
  uint64_t end_;
};

struct EbmlHeader {
  uint32_t id = 0;  // as stored, marker bits included
  uint64_t size = 0;
  bool open = false;  // every value bit of the size set: the size is not given
};

// Track number → the latest block time seen, in TimecodeScale units.
using TrackTimes = std::map<uint64_t, int64_t>;

// An element header; none at or past the end, for an id or size byte of 0, or a missing byte.
// After it the reader stands at the element's first data byte.
std::optional<EbmlHeader> read_ebml_header(GrowingFileReader& r);
// The children of an Info element up to `element_end`; TimecodeScale goes into `scale`.
bool read_timecode_scale(GrowingFileReader& r, uint64_t element_end, uint64_t& scale);
// The children of one Cluster up to `cluster_end`: each block's time goes into `tracks`.
bool scan_matroska_progress(GrowingFileReader& r, uint64_t cluster_end, TrackTimes& tracks);
// A block's track number and relative time, on top of the cluster time.
bool read_block_time(GrowingFileReader& r, int64_t cluster_time, TrackTimes& tracks);
// The time up to which every track that has shown a block has data; none for no tracks.
std::optional<int64_t> earliest_track_time(const TrackTimes& tracks);

// The seconds of the file at `path` that every track can already play; none when nothing is
// known yet (no whole cluster, or not a Matroska file, or one still too short to tell).
// Throws Error when the file cannot be opened or its size read.
std::optional<double> matroska_playable_seconds(const std::filesystem::path& path);

}  // namespace larkspool
