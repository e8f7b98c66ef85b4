/*
 * Turns a media file's sound into waveform level bytes and stores them in numbered files.
 * compute_peaks probes the input, has ffmpeg write raw mono samples to a pipe, and read_samples
 * feeds each piece to a PeakLevels, whose finish hands over the bytes. Nothing here takes
 * peaks_lock; that is left to the callers.
 */
#include "core/media/peaks.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

// `count` must be above zero, as PeakLevels sees to. An RMS of 0.1 is -20 dBFS and gives (-20 +
// 60) / 60 * 255 = 170. The floor of 1e-9 keeps silence from taking the logarithm of zero; it
// lands far below -60 dBFS and is clamped to 0.
uint8_t peak_level(double sum_of_squares, uint64_t count) {
  float rms = static_cast<float>(std::sqrt(sum_of_squares / static_cast<double>(count)));
  float level = (20.0f * std::log10(std::max(rms, 1e-9f)) + 60.0f) / 60.0f * 255.0f;
  level = std::round(std::clamp(level, 0.0f, 255.0f));
  return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
}

void PeakLevels::add(std::string_view bytes) {
  auto take = [&](int16_t value) {
    float sample = static_cast<float>(value) / 32768.0f;
    double wide = sample;
    sum_ += wide * wide;
    if (++count_ == samples_per_peak) {
      levels_.push_back(static_cast<char>(peak_level(sum_, count_)));
      sum_ = 0;
      count_ = 0;
    }
  };
  auto sample = [](unsigned lo, unsigned hi) { return static_cast<int16_t>(uint16_t(lo | hi << 8)); };
  size_t i = 0;
  // A piece of three bytes gives one sample and leaves its last byte in carry_; the next piece's
  // first byte completes that sample, so pairing goes on from index 1. An empty piece leaves the
  // carry as it is.
  if (carry_ >= 0 && !bytes.empty()) {
    take(sample(unsigned(carry_), uint8_t(bytes[0])));
    carry_ = -1;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) take(sample(uint8_t(bytes[i]), uint8_t(bytes[i + 1])));
  if (i < bytes.size()) carry_ = uint8_t(bytes[i]);
}

std::string PeakLevels::finish() {
  // The partial block is averaged over its own count, so a short tail doesn't come out quieter. A
  // low byte still in carry_ is no whole sample and is left out.
  if (count_ > 0) levels_.push_back(static_cast<char>(peak_level(sum_, count_)));
  count_ = 0;
  sum_ = 0;
  return std::move(levels_);
}

namespace {

// Reads what ffmpeg writes until its end, looking at the flag before each read and while
// waiting for bytes. Throws Canceled or the read error.
void read_samples(Fd& out, const CancelFlag& cancel, PeakLevels& levels) {
  std::string buf(peaks_read_size, '\0');
  for (;;) {
    check_canceled(cancel);
    pollfd p{out.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(cancel_poll_interval.count()));
    if (ready < 0 && errno != EINTR) throw os_error(errno, "read ffmpeg's output");
    // A timeout or an interrupted wait goes back to the cancel check; a read here could block with
    // the flag unseen.
    if (ready <= 0) continue;
    ssize_t got = ::read(out.get(), buf.data(), buf.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno, "read ffmpeg's output");
    }
    if (got == 0) return;
    levels.add(std::string_view(buf.data(), size_t(got)));
  }
}

}  // namespace

std::string compute_peaks(const fs::path& ffmpeg, const fs::path& input, const CancelFlag& cancel, const Clock& clock) {
  Streams streams = probe_codecs(ffmpeg, input, {}, clock);
  // With neither stream found the run still goes ahead, because ffmpeg's own errors are wanted for
  // the log.
  if (!streams.audio && streams.video) return {};

  Command cmd = tool_command(ffmpeg);
  add_file_input_guards(cmd, AUDIO_DECODERS);
  cmd.arg("-nostdin").arg("-hide_banner").arg("-loglevel").arg("error");
  cmd.arg("-i").arg(input.string());
  cmd.arg("-vn").arg("-ac").arg("1").arg("-ar").arg(std::to_string(peaks_sample_rate));
  cmd.arg("-f").arg("s16le").arg("pipe:1");
  cmd.stdin_mode = Stdio::Null;
  Child child = with_context("start ffmpeg", [&] { return spawn(std::move(cmd)); });
  Fd out = child.take_stdout();
  // Standard error needs its own reader while the samples are read here, as ffmpeg would stall on
  // a full pipe.
  OutputReader errors = spawn_stderr_reader(child.take_stderr());

  PeakLevels levels;
  try {
    read_samples(out, cancel, levels);
  } catch (...) {
    // The kill comes first: a living ffmpeg holds its standard error open, and the join would wait
    // for it.
    kill_child_group(child, clock);
    errors.join();
    throw;
  }
  ExitStatus status = child.wait();
  std::string error_text = utf8_lossy(errors.join());
  if (!status.success()) {
    std::string said(trim_ascii_space(error_text));
    // A file that isn't media gets ffmpeg's own lines, with its memory addresses, only in
    // the log; the user reads which file it was.
    if (!streams.audio && !streams.video) {
      log_line(fill_text(media_texts::log_ffmpeg_said, {display_path(input), said}));
      throw Error(fill_text(media_texts::file_unreadable, {display_path(input)}));
    }
    throw Error(fill_text(media_texts::ffmpeg_failed, {said}));
  }
  return levels.finish();
}

fs::path peaks_file_path(const fs::path& peaks_folder, int64_t vod) {
  return peaks_folder / (std::to_string(vod) + ".peaks");
}

std::string read_peaks_file(const fs::path& peaks_folder, int64_t vod) {
  return read_file(peaks_file_path(peaks_folder, vod));
}

void write_peaks_file(const fs::path& peaks_folder, int64_t vod, std::string_view levels) {
  static std::atomic<uint64_t> calls{0};
  std::error_code ec;
  fs::create_directories(peaks_folder, ec);
  if (ec) throw os_error(ec.value());
  std::string temp =
      std::to_string(vod) + ".peaks." + std::to_string(::getpid()) + "-" + std::to_string(calls.fetch_add(1));
  write_file_atomic_via(peaks_file_path(peaks_folder, vod), levels, peaks_folder / (temp + ".tmp"));
}

std::timed_mutex& peaks_lock() {
  static auto* lock = new std::timed_mutex;
  return *lock;
}

}  // namespace larkspool
