#pragma once
// The speech recogniser over sherpa-onnx's C API and the timing of its words.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "worker/audio.h"
#include "worker/output.h"
#include "worker/sizing.h"

struct SherpaOnnxOfflineRecognizer;

namespace larkspool::worker {

// Owns the library's recogniser; destroyed once, when the last user is done.
class Recognizer {
public:
  Recognizer(const SherpaOnnxOfflineRecognizer* handle, unsigned workers, uint64_t batch)
      : handle_(handle), workers_(workers), batch_(batch < 1 ? 1 : batch) {}
  Recognizer(Recognizer&& o) noexcept;
  Recognizer& operator=(Recognizer&&) = delete;
  Recognizer(const Recognizer&) = delete;
  ~Recognizer();

  const SherpaOnnxOfflineRecognizer* handle() const { return handle_; }
  unsigned workers() const { return workers_; }
  uint64_t batch() const { return batch_; }

private:
  const SherpaOnnxOfflineRecognizer* handle_;
  unsigned workers_;
  uint64_t batch_;
};

// The file to load for "encoder", "decoder" or "joiner".
std::string find_model_file(const std::filesystem::path& folder, std::string_view part);
// Lines of "symbol id" (or a lone id for the space symbol), ids 0..n-1 once each, <blk> last.
bool tokens_file_is_sound(const std::filesystem::path& path);
// Throws unless the library loaded is the release our declarations follow.
void check_library_version();
// Fails unless the loaded speech library can run on an NVIDIA graphics card.
void check_library_has_cuda();

Recognizer create_recognizer(const std::string& model_folder, bool cuda, const RecognizerSizing& sizing);

// The words of one result text; an unreadable result gives none.
std::vector<Word> read_result_json(std::string_view json, double chunk_start);

struct Recognized {
  std::vector<Word> words;
  double end = 0;
};
double chunk_end(const AudioChunk& chunk);
Recognized recognize_chunk(const Recognizer& r, AudioChunk chunk);
Recognized recognize_batch(const Recognizer& r, std::vector<AudioChunk> chunks);

// The receiving end of the chunk channel and the numbers given to its chunks, under one lock.
struct Intake {
  std::mutex m;
  Receiver<AudioChunk> chunks;
  uint64_t next = 0;
};
struct ChunkResult {
  uint64_t seq = 0;
  double end = 0;
  std::vector<Word> words;
};
// The body of each recognition thread.
void recognize_chunks(Intake& intake, const Recognizer& r, Sender<ChunkResult> results, const std::atomic<bool>& stop);

}  // namespace larkspool::worker
