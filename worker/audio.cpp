/*
 * Runs ffmpeg, turns the raw 16-bit samples from its standard output into floats and cuts them
 * into chunks for a Sender. Each read passes through SampleConverter to ChunkCutter::push, which
 * sends chunks while ffmpeg is still running. The remainder goes out in finish, reached only after
 * ffmpeg has exited successfully. A refused send throws from inside the read loop, which kills
 * ffmpeg before passing the error on.
 */
#include "worker/audio.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/media/probe.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "core/text.h"

namespace larkspool::worker {

namespace {

// Seconds to a sample index, clamped to the range of uint64_t: 1.5 gives 24000. The large literal
// rounds to 2^64 as a double, the first value the cast could not hold.
uint64_t start_sample(double start) {
  double product = start * double(kSampleRate);
  if (!(product > 0)) return 0;  // negative or not a number
  double rounded = std::round(product);
  if (rounded >= 18446744073709551615.0) return UINT64_MAX;
  return uint64_t(rounded);
}

// What ffmpeg wrote on its error stream; invalid UTF-8 counts as no text.
std::string error_text(OutputReader& reader) {
  std::string text = reader.join();
  return is_valid_utf8(text) ? text : std::string();
}

}  // namespace

Error stopped_error() { return Error("transcription stopped"); }

std::vector<std::string> ffmpeg_args(const std::string& input, double start, std::optional<double> end) {
  std::vector<std::string> a = {"-format_whitelist",
                                std::string(INPUT_FORMATS),
                                "-codec_whitelist",
                                std::string(AUDIO_DECODERS),
                                "-protocol_whitelist",
                                "file",
                                "-nostdin",
                                "-hide_banner",
                                "-loglevel",
                                "error"};
  // Both options stand before -i, so ffmpeg applies them to the input: -ss seeks and -t limits how
  // much is read. -t is a length, not a position: start 10 and end 25 give 15. An end before the
  // start gives 0.
  if (start > 0) {
    a.push_back("-ss");
    a.push_back(three_decimals(start));
  }
  if (end) {
    double length = *end - start;
    if (!(length > 0)) length = 0;
    a.push_back("-t");
    a.push_back(three_decimals(length));
  }
  for (const char* s : {"-i"}) a.push_back(s);
  a.push_back(input);
  for (const char* s : {"-vn", "-ac", "1", "-ar", "16000", "-f", "s16le", "pipe:1"}) a.push_back(s);
  return a;
}

void SampleConverter::convert(std::span<const uint8_t> bytes, std::vector<float>& out) {
  size_t i = 0;
  // A read can end in the middle of a sample. Reads of 3 and then 5 bytes give one sample and a
  // carried byte, then the joined sample and two more.
  if (carry_ && !bytes.empty()) {
    out.push_back(float(int16_t(uint16_t(*carry_) | uint16_t(bytes[0]) << 8)) * (1.0f / 32768.0f));
    carry_.reset();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2)
    out.push_back(float(int16_t(uint16_t(bytes[i]) | uint16_t(bytes[i + 1]) << 8)) * (1.0f / 32768.0f));
  if (i < bytes.size()) carry_ = bytes[i];
}

// Reads samples 320000 up to 480000, so the buffer must hold at least kChunkLimit of them. The
// result runs from 320160 (first frame) to 479840 (last); on a tie the earliest frame wins.
size_t quietest_cut(const float* buffer) {
  size_t best = 0;
  float best_energy = 0;
  for (size_t k = 0; k < kFrames; ++k) {
    const float* f = buffer + kEarliestCut + kFrame * k;
    float energy = 0;
    for (size_t j = 0; j < kFrame; ++j) energy += f[j] * f[j];
    if (k == 0 || energy < best_energy) {
      best = k;
      best_energy = energy;
    }
  }
  return kEarliestCut + kFrame * best + kCutOffset;
}

// A block from decode_samples has at most 32768 samples and push leaves fewer than kChunkLimit
// behind, so the reserved space is enough without reallocation.
ChunkCutter::ChunkCutter(double start, Send send) : consumed_(start_sample(start)), send_(std::move(send)) {
  buffer_.reserve(2 * kChunkLimit);
}

void ChunkCutter::send(size_t length) {
  AudioChunk chunk;
  chunk.samples.assign(buffer_.begin(), buffer_.begin() + ptrdiff_t(length));
  // The time comes from a whole count of samples, so rounding does not build up from chunk to
  // chunk. With start 10 the count begins at 160000; after a chunk of 400000 samples the next
  // starts at 560000 / 16000 = 35 s.
  chunk.start = double(consumed_) / double(kSampleRate);
  consumed_ += length;
  buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(length));
  if (!send_(std::move(chunk))) throw stopped_error();
}

void ChunkCutter::push(std::span<const float> block) {
  buffer_.insert(buffer_.end(), block.begin(), block.end());
  while (buffer_.size() >= kChunkLimit) send(quietest_cut(buffer_.data()));
}

// Sends the tail uncut, since push has left less than a full chunk; a tail under 1600 samples is
// dropped.
void ChunkCutter::finish() {
  if (buffer_.size() >= kShortestLastChunk) send(buffer_.size());
  buffer_.clear();
}

void decode_samples(const std::string& ffmpeg, const std::string& input, double start, std::optional<double> end,
                    const SampleConsumer& consume) {
  Command cmd = tool_command(ffmpeg);
  cmd.args = ffmpeg_args(input, start, end);
  cmd.stdin_mode = Stdio::Null;
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Pipe;
  Child child = with_context("start ffmpeg", [&] { return spawn(std::move(cmd)); });
  Fd out = child.take_stdout();
  // Standard error has its own reader while the loop below reads standard output; left unread, a
  // full pipe would block ffmpeg and the loop would never see the end.
  OutputReader errors = spawn_stderr_reader(child.take_stderr(), output_reader_keep, "ffmpeg-stderr");

  std::vector<uint8_t> bytes(kReadSize);
  std::vector<float> samples;
  samples.reserve(kReadSize / 2 + 1);
  SampleConverter converter;
  try {
    while (true) {
      ssize_t n = ::read(out.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw os_error(errno);
      }
      if (n == 0) break;
      samples.clear();
      converter.convert(std::span<const uint8_t>(bytes.data(), size_t(n)), samples);
      consume(samples);
    }
  } catch (...) {
    // The kill comes before the join, as the error stream may stay open while ffmpeg runs.
    kill_child_group(child);
    out.reset();
    errors.join();
    throw;
  }
  out.reset();
  ExitStatus status = child.wait();
  std::string text = error_text(errors);
  // The exit status is known only after the output has ended, so `consume` may already have had
  // samples from a run that fails here.
  if (!status.success()) throw Error("ffmpeg failed: " + std::string(trim_ascii_space(text)));
}

void decode_audio(DecodeRequest request) {
  // Moved into a local so that the sender is released on return or throw; it is declared before
  // the cutter, whose callback refers to it.
  Sender<AudioChunk> chunks = std::move(request.chunks);
  ChunkCutter cutter(request.start, [&](AudioChunk c) { return chunks.send(std::move(c)); });
  decode_samples(request.ffmpeg, request.input, request.start, request.end,
                 [&](std::span<const float> block) { cutter.push(block); });
  cutter.finish();
}

}  // namespace larkspool::worker
