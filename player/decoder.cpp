#include "player/decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/process/tools.h"
#include "core/thread.h"
#include "player/decoder_args.h"
#include "player/messages.h"

namespace larkspool {

namespace {
constexpr size_t channel_depth = 4;
constexpr int reader_pipe_size = 1 << 20;  // raw 1080p needs more than the 64 KiB default
constexpr size_t block_bytes = 4096;

std::atomic<uint64_t> picture_counter{0};

// Fills `buf` whole, retrying interrupted reads; false at the end or on a failure.
bool read_exactly(int fd, uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

// Up to `n` bytes by repeated reads; stops at the end or at a failed read.
size_t read_up_to(int fd, uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

struct PictureReader {
  Sender<PictureRef> out;
  double start, fps;
  PictureSize size;
  uint8_t full_range, matrix;
  Fd pipe;

  void operator()() {
    const uint64_t n = yuv420_size(size.width, size.height);
    // Empty pictures would need no reading: end rather than spin.
    if (n == 0) return;
    for (uint64_t k = 0;; ++k) {
      std::vector<uint8_t> data(n);
      if (!read_exactly(pipe.get(), data.data(), n)) return;
      auto p = std::make_shared<DecodedPicture>();
      p->data = std::move(data);
      p->id = next_picture_id();
      p->time = start + double(k) / fps;
      p->width = size.width;
      p->height = size.height;
      p->full_range = full_range;
      p->matrix = matrix;
      if (!out.send(std::move(p))) return;
    }
  }
};

struct AudioReader {
  Sender<AudioBlock> out;
  double start, speed;
  uint32_t rate;
  Fd pipe;

  void operator()() {
    uint8_t buf[block_bytes];
    for (uint64_t frames = 0;;) {
      const size_t m = read_up_to(pipe.get(), buf, block_bytes) / 4 * 4;
      if (m == 0) return;
      AudioBlock b;
      b.time = start + double(frames) / double(rate) * speed;
      b.samples.resize(m / 2);
      std::memcpy(b.samples.data(), buf, m);
      if (!out.send(std::move(b))) return;
      frames += m / 4;
    }
  }
};

// Starts the child and its reader; `make_reader` builds the reader from the sending end and
// the output pipe.
template <class T, class MakeReader>
Decoder<T> start_decoder(const std::filesystem::path& ffmpeg, Command cmd, MakeReader&& make_reader) {
  Child child =
      with_context(std::string(player_texts::run) + show_home_as_tilde(ffmpeg), [&] { return spawn(std::move(cmd)); });
  Fd out = child.take_stdout();
  if (!out) throw Error(std::string(player_texts::ffmpeg_output));
  ::fcntl(out.get(), F_SETPIPE_SZ, reader_pipe_size);  // best effort: a smaller pipe still works
  auto [tx, rx] = channel<T>(channel_depth);
  // A reader that cannot start leaves nothing running: the child goes with `child`.
  start_detached_thread("decode", make_reader(std::move(tx), std::move(out)));
  return Decoder<T>(std::move(child), std::move(rx));
}
}  // namespace

uint64_t next_picture_id() { return picture_counter.fetch_add(1); }

VideoDecoder start_video_decoder(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                 const MediaFacts& facts, double x) {
  const PictureSize size = decoder_output_size(facts.width, facts.height);
  return start_decoder<PictureRef>(
      ffmpeg, video_decoder_command(ffmpeg, media, facts, x), [&](Sender<PictureRef> tx, Fd pipe) {
        return PictureReader{std::move(tx),  x, facts.fps, size, uint8_t(facts.full_range), facts.matrix,
                             std::move(pipe)};
      });
}

AudioDecoder start_audio_decoder(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, uint32_t rate,
                                 double x, double speed) {
  return start_decoder<AudioBlock>(ffmpeg, audio_decoder_command(ffmpeg, media, rate, x, speed),
                                   [&](Sender<AudioBlock> tx, Fd pipe) {
                                     return AudioReader{std::move(tx), x, speed, rate, std::move(pipe)};
                                   });
}

}  // namespace larkspool
