#pragma once
// Storyboards: files of small JPEG pictures of one media file, taken at even slots over its
// length, that the interface shows while the user scrubs. This folder owns the file format,
// its reader and lookups, the order the slots are filled in and the ffmpeg run that makes a
// batch of pictures. What it guarantees:
// - a file is read up to its last whole record; a torn or out-of-range record ends the scan
//   without an error, and `end_offset` says where a writer cuts it back to before appending;
// - records before `end_offset` are never rewritten, so readers may scan while a writer
//   appends and pick up the new records later;
// - the fill order lists every slot once, coarse to fine.
//
// Layout, little-endian: "LKSB", u32 version 1, u32 name length (at most 65,536), the name
// (the media file's path), u64 size, u64 modification time in ns, u32 width, u32 height,
// f64 interval, u32 count (1 to 3,600), f64 duration; then records: u32 slot, f64 time (NaN:
// no picture could be made), u32 length, that many JPEG bytes (0: the slot is done and holds
// no picture of its own).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

inline constexpr uint32_t storyboard_version = 1;
inline constexpr uint32_t storyboard_name_limit = 65536;
inline constexpr uint32_t storyboard_slot_limit = 3600;
inline constexpr uint32_t storyboard_height = 90;
inline constexpr uint32_t storyboard_width_limit = 720;
inline constexpr double storyboard_min_interval = 2.0;
inline constexpr uint64_t storyboard_record_head = 16;

// Which file a storyboard was made from; a storyboard whose identity differs from its
// file's is stale.
struct MediaIdentity {
  std::string path;       // UTF-8, invalid bytes replaced
  uint64_t size = 0;      // bytes
  uint64_t mtime_ns = 0;  // since 1970; 0 when earlier or unknown
  bool operator==(const MediaIdentity&) const = default;
};
// Follows links. Fails with the context "read {path}" when the file can't be examined.
MediaIdentity media_identity(const std::filesystem::path& file);

struct StoryboardGeometry {
  uint32_t width = 2, height = storyboard_height;
  double interval = storyboard_min_interval;
  uint32_t count = 1;
  double duration = 0;
  bool operator==(const StoryboardGeometry&) const = default;
};
// The geometry of a picture of width x height lasting `duration` seconds: 90 pixels high,
// an even width keeping the aspect ratio (2 to 720), slots at least 2 s apart, at most 3,600.
StoryboardGeometry storyboard_geometry(uint32_t width, uint32_t height, double duration);

struct StoryboardHeader {
  MediaIdentity source;
  StoryboardGeometry geometry;
};
std::string encode_storyboard_header(const StoryboardHeader& header);
std::string encode_storyboard_record(uint32_t slot, double time, std::string_view jpeg);

struct StoryboardFrame {
  double time = 0;
  uint64_t offset = 0;  // of the JPEG bytes in the file
  uint32_t length = 0;
};

struct Storyboard {
  std::filesystem::path file;
  StoryboardHeader header;
  std::vector<std::optional<double>> slots;  // made slots hold their latest record's time
  std::vector<StoryboardFrame> frames;       // records with pictures, by time, no time twice
  uint64_t end_offset = 0;                   // just after the last whole record
  bool complete() const;
};

// Errors: "not a storyboard of this version" (magic or version), "not a storyboard" (name
// too long, interval not above 0, count outside 1 to 3,600), or the input/output error of a
// missing, unreadable or cut-off header.
Storyboard open_storyboard(const std::filesystem::path& file);
// Reads the records appended since the last scan from the open file `fd`.
void read_storyboard_frames(Storyboard& board, int fd);
// Marks the slot made with the time; a picture (length above 0) joins the frames unless
// one with that time is there already. The slot must be below the count.
void note_storyboard_frame(Storyboard& board, uint32_t slot, uint64_t offset, uint32_t length, double time);
// The time of the picture to show at t: where t's slot and the next are made, the last
// picture at or before t (else the first); elsewhere the nearest picture within
// max(within, interval) (interval when within is NaN), the earlier on a tie.
std::optional<double> nearest_storyboard_frame(const Storyboard& board, double t, double within);
// Whether a picture with exactly that time is there.
bool storyboard_has_frame(const Storyboard& board, double time);
// The JPEG of the picture with exactly that time; "no frame there" when there is none.
std::string read_storyboard_frame(const Storyboard& board, double time);

// Every slot 0..count-1 once: the middle, then the quarters, the eighths, …; then any slot
// left out, ascending. For 8: 4, 2, 6, 1, 3, 5, 7, 0.
std::vector<uint32_t> storyboard_fill_order(uint32_t count);

}  // namespace larkspool
