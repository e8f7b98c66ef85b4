#pragma once
// Waveform peaks: one level byte per 0.1 s of a file's sound, 0 for -60 dBFS (RMS) or
// quieter up to 255 for full scale, linear in decibels. A ".peaks" file holds exactly those
// bytes, no header; an empty file stands for media without sound. Files are replaced whole.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"

namespace larkspool {

inline constexpr unsigned peaks_sample_rate = 16'000;
inline constexpr unsigned samples_per_peak = 1'600;
inline constexpr size_t peaks_read_size = 65'536;

// The level of `count` samples (scaled to -1..1) whose squares add up to `sum_of_squares`.
uint8_t peak_level(double sum_of_squares, uint64_t count);

// Turns a stream of signed 16-bit little-endian samples, delivered in pieces of any size
// (a sample may be split between two), into levels.
class PeakLevels {
public:
  void add(std::string_view bytes);
  // The levels, with a last one for a partial block.
  std::string finish();

private:
  std::string levels_;
  double sum_ = 0;
  uint64_t count_ = 0;
  int carry_ = -1;  // the low byte of a sample whose high byte is still to come
};

// Decodes the sound of `input` to 16 kHz mono and answers its levels. A file with pictures
// and no sound answers no levels without decoding. The flag is looked at before each read
// and at least every 100 ms; when it is up ffmpeg's group is killed and Canceled thrown.
// Errors: the probe's ("run ffmpeg"), "start ffmpeg", read errors, "{} couldn't be read."
// for a file with neither picture nor sound (ffmpeg's words go to standard error), else
// "ffmpeg failed: {}".
std::string compute_peaks(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                          const CancelFlag& cancel, const Clock& clock = *system_clock());

std::filesystem::path peaks_file_path(const std::filesystem::path& peaks_folder, int64_t vod);
// The whole file; a missing file is an error (the peaks were not computed yet).
std::string read_peaks_file(const std::filesystem::path& peaks_folder, int64_t vod);
// Through a temporary of this process and call ("42.peaks.1234-0.tmp"), so concurrent
// writers never share one; the last rename wins.
void write_peaks_file(const std::filesystem::path& peaks_folder, int64_t vod, std::string_view levels);

// The peaks lock: one making of peaks files at a time (the peaks command, the transcription's
// peaks threads), so a VOD's are decoded once and a range is laid into the latest file. Timed,
// so a waiter can still see its cancel flag. Never freed: detached threads may hold it at exit.
std::timed_mutex& peaks_lock();

}  // namespace larkspool
