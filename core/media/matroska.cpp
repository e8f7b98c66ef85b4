/*
 * Walks the elements of a Matroska file and works out how many seconds all tracks seen so far can
 * play. The reader keeps one file position that all the parsing functions share and advance, so
 * each must be called with the reader at the spot it expects. Containers are handled by one
 * pattern: read a child's header, note where the child ends, read what is wanted, then seek to
 * that end. A missing byte or an unusable size travels up as an empty or false result, and the
 * top-level loop then stops and answers from the times gathered until then.
 */
#include "core/media/matroska.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/error.h"
#include "core/files.h"

namespace larkspool {

GrowingFileReader::GrowingFileReader(Fd file, uint64_t end, size_t capacity)
    : file_(std::move(file)), buffer_(capacity, '\0'), end_(end) {}

std::optional<uint8_t> GrowingFileReader::read_byte() {
  // at_ equal to fill_ means the buffer is used up, which is also the state at the start and after
  // a seek outside it.
  if (at_ == fill_) {
    ssize_t got;
    do got = ::read(file_.get(), buffer_.data(), buffer_.size());
    while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    fill_ = size_t(got);
    at_ = 0;
  }
  ++position_;
  return static_cast<uint8_t>(buffer_[at_++]);
}

bool GrowingFileReader::seek(uint64_t target) {
  if (target > end_) return false;
  if (target == position_) return true;
  // The file offset of buffer_[0]. With position_ 1000 and at_ 200 the buffer starts at 800, so
  // with 500 bytes filled, targets 800 to 1299 need no system call, backwards or forwards.
  uint64_t buffer_start = position_ - at_;
  if (target >= buffer_start && target - buffer_start < fill_) {
    at_ = size_t(target - buffer_start);
    position_ = target;
    return true;
  }
  if (::lseek(file_.get(), off_t(target), SEEK_SET) < 0) return false;
  // Emptying the buffer makes the next read_byte fetch from the new offset; old bytes would
  // otherwise be taken for those at the target.
  fill_ = at_ = 0;
  position_ = target;
  return true;
}

namespace {

// Leading zero bits of a byte that is not 0: the count of further bytes of its number.
int further_bytes(uint8_t first) {
  // The byte must not be 0, as the loop ends only at a set bit; both callers refuse 0 first. 0x1A
  // is 00011010, so 3 more bytes follow.
  int n = 0;
  while (!(first & (0x80 >> n))) ++n;
  return n;
}

// `count` bytes as a big-endian unsigned number.
std::optional<uint64_t> read_unsigned(GrowingFileReader& r, uint64_t count) {
  uint64_t v = 0;
  for (uint64_t i = 0; i < count; ++i) {
    auto b = r.read_byte();
    if (!b) return std::nullopt;
    v = v << 8 | *b;
  }
  return v;
}

// A variable-size integer with its length marker removed; none for a first byte of 0.
std::optional<std::pair<uint64_t, int>> read_vint(GrowingFileReader& r) {
  auto first = r.read_byte();
  if (!first || *first == 0) return std::nullopt;
  int more = further_bytes(*first);
  // The mask clears the marker bit and the zeros before it. For the bytes 0x41 0x02, one more byte
  // follows, the mask is 0x3F and leaves 1, and the result is 1 * 256 + 2 = 258.
  uint64_t v = *first & (0xFFu >> (more + 1));
  auto rest = read_unsigned(r, uint64_t(more));
  if (!rest) return std::nullopt;
  for (int i = 0; i < more; ++i) v <<= 8;
  return std::pair{v | *rest, more};
}

// The value of an unsigned element of at most 8 bytes (TimecodeScale, Timecode).
std::optional<uint64_t> read_uint_element(GrowingFileReader& r, const EbmlHeader& h) {
  // More than 8 bytes would push the leading ones out of the 64-bit result. A size of 0 passes and
  // reads as 0.
  if (h.size > 8) return std::nullopt;
  return read_unsigned(r, h.size);
}

// A child header with a declared size, and where the child ends.
std::optional<std::pair<EbmlHeader, uint64_t>> read_sized_child(GrowingFileReader& r) {
  auto h = read_ebml_header(r);
  // A child of unknown size is refused because the callers need its end to reach the next one.
  if (!h || h->open) return std::nullopt;
  return std::pair{*h, r.position() + h->size};
}

}  // namespace

std::optional<EbmlHeader> read_ebml_header(GrowingFileReader& r) {
  if (r.position() >= r.end()) return std::nullopt;
  auto first = r.read_byte();
  if (!first || *first == 0) return std::nullopt;
  EbmlHeader h;
  // Unlike a size, the id keeps its marker bits, so it compares directly with the mkv constants.
  h.id = *first;
  for (int i = further_bytes(*first); i > 0; --i) {
    auto b = r.read_byte();
    if (!b) return std::nullopt;
    h.id = h.id << 8 | *b;  // an id longer than 4 bytes keeps its last 4
  }
  auto size = read_vint(r);
  if (!size) return std::nullopt;
  h.size = size->first;
  // A size of n bytes carries 7 * n value bits. The single byte 0xFF gives 127, which equals 2^7 -
  // 1, so the size is open.
  h.open = h.size == (uint64_t(1) << (7 * (size->second + 1))) - 1;
  return h;
}

bool read_timecode_scale(GrowingFileReader& r, uint64_t element_end, uint64_t& scale) {
  while (r.position() < element_end) {
    auto child = read_sized_child(r);
    if (!child) return false;
    auto [h, end] = *child;
    if (h.id == mkv::timecode_scale) {
      auto v = read_uint_element(r, h);
      if (!v) return false;
      scale = *v;
    }
    // Seeking to the declared end skips children of no interest and costs nothing after a value
    // that was read whole.
    if (!r.seek(end)) return false;
  }
  return true;
}

bool read_block_time(GrowingFileReader& r, int64_t cluster_time, TrackTimes& tracks) {
  auto track = read_vint(r);
  if (!track) return false;
  auto rel = read_unsigned(r, 2);
  if (!rel) return false;
  // The relative time is signed: in a cluster at 5000, the bytes 0xFF 0xF6 mean -10, so the
  // block's time is 4990.
  int64_t time = cluster_time + static_cast<int16_t>(uint16_t(*rel));
  auto [it, fresh] = tracks.emplace(track->first, time);
  // Blocks need not come in time order, so the largest time is kept instead of the last.
  if (!fresh) it->second = std::max(it->second, time);
  return true;
}

bool scan_matroska_progress(GrowingFileReader& r, uint64_t cluster_end, TrackTimes& tracks) {
  // Blocks that come before the cluster's Timecode count from 0, so the result relies on Timecode
  // standing first.
  int64_t t = 0;
  while (r.position() < cluster_end) {
    auto child = read_sized_child(r);
    if (!child) return false;
    auto [h, end] = *child;
    if (h.id == mkv::timecode) {
      auto v = read_uint_element(r, h);
      if (!v) return false;
      t = static_cast<int64_t>(*v);
    } else if (h.id == mkv::simple_block) {
      if (!read_block_time(r, t, tracks)) return false;
    } else if (h.id == mkv::block_group) {
      while (r.position() < end) {
        auto grandchild = read_sized_child(r);
        if (!grandchild) return false;
        if (grandchild->first.id == mkv::block && !read_block_time(r, t, tracks)) return false;
        if (!r.seek(grandchild->second)) return false;
      }
    }
    // Skips the frame data, of which read_block_time has taken only the track and time in front.
    if (!r.seek(end)) return false;
  }
  return true;
}

std::optional<int64_t> earliest_track_time(const TrackTimes& tracks) {
  if (tracks.empty()) return std::nullopt;
  int64_t least = tracks.begin()->second;
  // The track that lags behind sets the limit: with one track at 9000 and another at 8500, the
  // answer is 8500.
  for (const auto& [track, time] : tracks) least = std::min(least, time);
  return least;
}

std::optional<double> matroska_playable_seconds(const std::filesystem::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw os_error(errno, "open " + display_path(path));
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw os_error(errno, "read the size of " + display_path(path));
  const uint64_t file_end = uint64_t(st.st_size);
  GrowingFileReader r(std::move(file), file_end);

  auto ebml = read_ebml_header(r);
  if (!ebml || ebml->id != mkv::ebml_header || ebml->open || !r.seek(r.position() + ebml->size)) return std::nullopt;
  auto segment = read_ebml_header(r);
  if (!segment || segment->id != mkv::segment) return std::nullopt;
  uint64_t segment_end = file_end;
  // A declared size is used only if it fits in what is on disk; otherwise the segment runs to the
  // end of the file as measured above.
  if (!segment->open && segment->size <= file_end - r.position()) segment_end = r.position() + segment->size;

  uint64_t scale = mkv::default_timecode_scale;
  TrackTimes tracks;
  while (r.position() < segment_end) {
    auto h = read_ebml_header(r);
    if (!h || h->open || h->size > file_end - r.position()) break;  // still being written
    uint64_t end = r.position() + h->size;
    bool ok = true;
    if (h->id == mkv::cluster) ok = scan_matroska_progress(r, end, tracks);
    else if (h->id == mkv::info) ok = read_timecode_scale(r, end, scale);
    // Stopping here is no failure: times already in tracks still count, including those from the
    // part of a cluster read before the error.
    if (!ok || !r.seek(end)) break;
  }
  auto time = earliest_track_time(tracks);
  if (!time) return std::nullopt;
  // The scale is applied after the scan, so an Info element counts wherever it stood among the
  // clusters scanned. With the default scale, a time of 8500 gives 8.5 seconds.
  return static_cast<double>(scale) * static_cast<double>(*time) / 1e9;
}

}  // namespace larkspool
