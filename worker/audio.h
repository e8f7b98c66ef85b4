#pragma once
// Reading a media file's sound through ffmpeg as 16 kHz mono samples, cut into chunks of
// 20 to 30 s that end at the quietest 20 ms near their end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/channel.h"
#include "core/error.h"

namespace larkspool::worker {

inline constexpr size_t kSampleRate = 16000;
inline constexpr size_t kReadSize = 65536;
inline constexpr size_t kChunkLimit = 480000;
inline constexpr size_t kEarliestCut = 320000;
inline constexpr size_t kFrame = 320;
inline constexpr size_t kFrames = 500;
inline constexpr size_t kCutOffset = 160;
inline constexpr size_t kShortestLastChunk = 1600;

struct AudioChunk {
  std::vector<float> samples;
  double start = 0;  // seconds of the input at the first sample
};

Error stopped_error();  // "transcription stopped"

// Every argument after ffmpeg's own name.
std::vector<std::string> ffmpeg_args(const std::string& input, double start, std::optional<double> end);

// Little-endian 16-bit pairs to floats, a byte left over from one read joined to the next.
class SampleConverter {
public:
  void convert(std::span<const uint8_t> bytes, std::vector<float>& out);

private:
  std::optional<uint8_t> carry_;
};

// Where the chunk ends: the middle of the quietest frame among the searched ones.
size_t quietest_cut(const float* buffer);

// Buffers samples and sends every chunk the rule allows. A failed send throws stopped_error.
class ChunkCutter {
public:
  using Send = std::function<bool(AudioChunk)>;
  ChunkCutter(double start, Send send);
  void push(std::span<const float> block);
  // The clean end: a remainder of at least 0.1 s is the last chunk.
  void finish();

private:
  void send(size_t length);
  std::vector<float> buffer_;
  uint64_t consumed_ = 0;
  Send send_;
};

// Runs ffmpeg and hands the converted samples of every read to `consume`, which may throw to
// stop the run (ffmpeg is killed first). Throws the run's error.
using SampleConsumer = std::function<void(std::span<const float>)>;
void decode_samples(const std::string& ffmpeg, const std::string& input, double start, std::optional<double> end,
                    const SampleConsumer& consume);

struct DecodeRequest {
  std::string ffmpeg;
  std::string input;
  double start = 0;
  std::optional<double> end;
  Sender<AudioChunk> chunks;
};
// decode_samples with a ChunkCutter; the sending end is released when it returns.
void decode_audio(DecodeRequest request);

}  // namespace larkspool::worker
