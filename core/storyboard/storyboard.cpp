/*
 * Encodes and reads storyboard files and answers which picture to show at a given time. Opening
 * checks the header, then scans records from end_offset; each accepted record marks its slot and
 * may add an entry to frames, which must stay sorted by time for the binary searches. Memory holds
 * times, offsets and lengths, while the JPEG bytes are read from the file on request. A later scan
 * goes on from end_offset, so that field has to move together with slots and frames.
 */
#include "core/storyboard/storyboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "core/files.h"
#include "core/process/fd.h"
#include "core/storyboard/messages.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;
namespace texts = storyboard_texts;

// put and get copy numbers byte for byte without swapping, so the machine's order has to be the
// file's.
static_assert(std::endian::native == std::endian::little, "storyboards are little-endian on disk");

MediaIdentity media_identity(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw os_error(errno, "read " + display_path(file));
  int64_t ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return {utf8_lossy(file.native()), uint64_t(st.st_size), ns > 0 ? uint64_t(ns) : 0};
}

StoryboardGeometry storyboard_geometry(uint32_t width, uint32_t height, double duration) {
  StoryboardGeometry g;
  // Half the width is rounded and then doubled, which keeps it even: 1920x1080 gives 80 and so
  // 160, 1080x1920 gives 25.3 and so 50. A height of 0 counts as 1.
  double half = std::round(double(width) * storyboard_height / std::max<uint32_t>(height, 1) * 0.5);
  uint64_t r = uint64_t(std::clamp(half, 0.0, double(std::numeric_limits<uint32_t>::max())));
  uint64_t w = 2 * r;
  g.width = uint32_t(std::min<uint64_t>(w == 0 ? 2 : w, storyboard_width_limit));
  g.duration = std::max(duration, 0.0);
  // Up to 7,200 s the slots stay 2 s apart; beyond that they stretch, so 36,000 s gives slots of
  // 10 s.
  g.interval = std::max(g.duration / storyboard_slot_limit, storyboard_min_interval);
  double n = std::clamp(std::ceil(g.duration / g.interval), 0.0, double(std::numeric_limits<uint32_t>::max()));
  // A length of 0 still gets one slot, since open_storyboard refuses a count of 0. The upper limit
  // also absorbs a division that rounds to just over 3,600.
  g.count = std::min<uint32_t>(n == 0 ? 1 : uint32_t(n), storyboard_slot_limit);
  return g;
}

namespace {
template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}
template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

constexpr char magic[4] = {'L', 'K', 'S', 'B'};

// Reads exactly n bytes at `at`; an early end of file is an error too.
void read_exactly(int fd, uint64_t at, char* into, size_t n) {
  // pread may return fewer bytes than asked, so the loop runs until n is used up. It leaves the
  // descriptor's own position alone.
  while (n > 0) {
    ssize_t got = ::pread(fd, into, n, off_t(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
    if (got == 0) throw Error("the file ends early");
    into += got;
    at += uint64_t(got);
    n -= size_t(got);
  }
}

uint64_t file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw os_error(errno);
  return uint64_t(st.st_size);
}

Fd open_for_reading(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw os_error(errno);
  return Fd(fd);
}
}  // namespace

// Writes the fields in the order open_storyboard takes them apart: 12 bytes, the name, then 44
// bytes. Changing one side alone would make files unreadable or misread.
std::string encode_storyboard_header(const StoryboardHeader& h) {
  std::string out(magic, 4);
  put<uint32_t>(out, storyboard_version);
  put<uint32_t>(out, uint32_t(h.source.path.size()));
  out += h.source.path;
  put<uint64_t>(out, h.source.size);
  put<uint64_t>(out, h.source.mtime_ns);
  put<uint32_t>(out, h.geometry.width);
  put<uint32_t>(out, h.geometry.height);
  put<double>(out, h.geometry.interval);
  put<uint32_t>(out, h.geometry.count);
  put<double>(out, h.geometry.duration);
  return out;
}

// The head is 4 + 8 + 4 bytes, which storyboard_record_head must match.
std::string encode_storyboard_record(uint32_t slot, double time, std::string_view jpeg) {
  std::string out;
  put<uint32_t>(out, slot);
  put<double>(out, time);
  put<uint32_t>(out, uint32_t(jpeg.size()));
  out += jpeg;
  return out;
}

// A slot recorded with NaN counts as made, so a storyboard can be complete without a picture for
// each slot.
bool Storyboard::complete() const {
  return std::all_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); });
}

Storyboard open_storyboard(const fs::path& file) {
  Fd fd = open_for_reading(file);
  Storyboard b;
  b.file = file;
  char head[12];
  read_exactly(fd.get(), 0, head, sizeof head);
  if (std::memcmp(head, magic, 4) != 0 || get<uint32_t>(head + 4) != storyboard_version)
    throw Error(std::string(texts::other_version));
  uint32_t n = get<uint32_t>(head + 8);
  // Checked before the buffer is made, so a damaged length can't ask for gigabytes.
  if (n > storyboard_name_limit) throw Error(std::string(texts::not_a_storyboard));
  std::string rest(size_t(n) + 44, '\0');
  read_exactly(fd.get(), 12, rest.data(), rest.size());
  const char* p = rest.data() + n;
  StoryboardHeader& h = b.header;
  h.source = {utf8_lossy(std::string_view(rest.data(), n)), get<uint64_t>(p), get<uint64_t>(p + 8)};
  h.geometry = {get<uint32_t>(p + 16), get<uint32_t>(p + 20), get<double>(p + 24), get<uint32_t>(p + 32),
                get<double>(p + 36)};
  // Written as a negation so that NaN is refused too; the lookup divides by the interval.
  if (!(h.geometry.interval > 0) || h.geometry.count == 0 || h.geometry.count > storyboard_slot_limit)
    throw Error(std::string(texts::not_a_storyboard));
  b.end_offset = 12 + rest.size();
  b.slots.assign(h.geometry.count, std::nullopt);
  read_storyboard_frames(b, fd.get());
  return b;
}

void read_storyboard_frames(Storyboard& b, int fd) {
  // The size is taken once, so records appended during the scan wait for the next one.
  const uint64_t size = file_size(fd);
  for (;;) {
    const uint64_t data = b.end_offset + storyboard_record_head;
    if (data > size) return;
    char head[storyboard_record_head];
    read_exactly(fd, b.end_offset, head, sizeof head);
    uint32_t slot = get<uint32_t>(head), length = get<uint32_t>(head + 12);
    // end_offset has not moved yet, so a record that is still being written is tried again from
    // its start by the next scan.
    if (data + length > size || slot >= b.slots.size()) return;
    note_storyboard_frame(b, slot, data, length, get<double>(head + 4));
    b.end_offset = data + length;
  }
}

void note_storyboard_frame(Storyboard& b, uint32_t slot, uint64_t offset, uint32_t length, double time) {
  // The slot takes the time even if no frame is added, and a later record for the same slot
  // replaces it. Of two pictures with the same time, the first stays.
  b.slots.at(slot) = time;
  if (length == 0 || std::isnan(time)) return;  // a picture without a time could not be looked up
  auto at = std::lower_bound(b.frames.begin(), b.frames.end(), time,
                             [](const StoryboardFrame& f, double t) { return f.time < t; });
  if (at == b.frames.end() || at->time != time) b.frames.insert(at, {time, offset, length});
}

std::optional<double> nearest_storyboard_frame(const Storyboard& b, double t, double within) {
  const double interval = b.header.geometry.interval;
  const size_t count = b.slots.size();
  double q = std::floor(t / interval);
  // Clamped before the conversion, because turning a negative or too large double into size_t is
  // undefined. NaN goes to slot 0.
  size_t s = !(q > 0) ? 0 : q >= double(count - 1) ? count - 1 : size_t(q);
  auto after = std::lower_bound(b.frames.begin(), b.frames.end(), t,
                                [](const StoryboardFrame& f, double v) { return f.time < v; });
  // With this slot and the next made, distance no longer matters. The last slot has no next to
  // wait for.
  if (b.slots[s] && (s + 1 == count || b.slots[s + 1])) {
    if (b.frames.empty()) return std::nullopt;
    // The last picture at or before t, else the first.
    auto upper = std::upper_bound(b.frames.begin(), b.frames.end(), t,
                                  [](double v, const StoryboardFrame& f) { return v < f.time; });
    return upper == b.frames.begin() ? b.frames.front().time : std::prev(upper)->time;
  }
  if (b.frames.empty()) return std::nullopt;
  std::optional<double> best;
  if (after != b.frames.begin()) best = std::prev(after)->time;
  // The strict comparison gives a tie to the earlier picture. best is set from here on, as frames
  // is not empty.
  if (after != b.frames.end() && (!best || after->time - t < t - *best)) best = after->time;
  double reach = std::isnan(within) ? interval : std::max(interval, within);
  if (std::abs(*best - t) <= reach) return best;
  return std::nullopt;
}

namespace {
// Times are compared exactly, so a caller needs one taken from the storyboard, not one it worked
// out. The pointer holds until frames changes.
const StoryboardFrame* frame_at(const Storyboard& b, double time) {
  auto at = std::lower_bound(b.frames.begin(), b.frames.end(), time,
                             [](const StoryboardFrame& f, double t) { return f.time < t; });
  return at == b.frames.end() || at->time != time ? nullptr : &*at;
}
}  // namespace

bool storyboard_has_frame(const Storyboard& b, double time) { return frame_at(b, time) != nullptr; }

std::string read_storyboard_frame(const Storyboard& b, double time) {
  const StoryboardFrame* at = frame_at(b, time);
  if (!at) throw Error(std::string(texts::no_frame_there));
  Fd fd = open_for_reading(b.file);
  std::string out(at->length, '\0');
  read_exactly(fd.get(), at->offset, out.data(), out.size());
  return out;
}

std::vector<uint32_t> storyboard_fill_order(uint32_t n) {
  std::vector<uint32_t> order;
  order.reserve(n);
  std::vector<bool> taken(n, false);
  auto take = [&](uint64_t slot) {
    if (slot < n && !taken[slot]) {
      taken[slot] = true;
      order.push_back(uint32_t(slot));
    }
  };
  // Each pass takes the odd multiples of n/a, rounded down: for 3, a = 2 gives 1, then a = 4 gives
  // 0 and 2. take skips slots that come up again, and the 64-bit products can't overflow.
  for (uint64_t a = 2; order.size() < n && a <= 2 * uint64_t(n); a *= 2)
    for (uint64_t k = 0; k < a / 2; ++k) take((2 * k + 1) * n / a);
  for (uint32_t s = 0; s < n; ++s) take(s);
  return order;
}

}  // namespace larkspool
