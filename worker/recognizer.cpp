/*
 * Turns chunks of audio samples into timed words through sherpa-onnx's C API. create_recognizer
 * checks the model files, loads them and returns the owning Recognizer; recognize_chunk and
 * recognize_batch then give each chunk its own stream, decode it and pass the library's JSON to
 * read_result_json, which shifts the times by the chunk's start. recognize_chunks runs the same
 * path on several threads that share one recogniser and one Intake. During a load, loading_error
 * points at the line to print should the library end the process; the atexit hook and _Exit both
 * look there.
 */
#include "worker/recognizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/text.h"
#include "worker/sherpa_api.h"

namespace larkspool::worker {

namespace fs = std::filesystem;

namespace {

// The library ends the process with exit() or _Exit() on some damaged models (metadata it
// needs is missing). While a model loads, such an end still becomes the worker's error line.
std::atomic<const std::string*> loading_error{nullptr};

// Goes straight to the kernel, because calling _Exit here would come back into this file's own
// definition. No exit handlers or destructors run, and the loop keeps the noreturn promise.
[[noreturn]] void end_process(int status) {
  for (;;) ::syscall(SYS_exit_group, status);
}

// Returns without effect when no load is under way, so an ordinary exit keeps its status. During a
// load the status becomes 1, whatever the library asked for.
void exit_while_loading() {
  if (const std::string* line = loading_error.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, line->data(), line->size());
    (void)ignored;
    end_process(1);
  }
}

}  // namespace

// The source is left with a null handle, so its destructor frees nothing and the library's object
// is destroyed once.
Recognizer::Recognizer(Recognizer&& o) noexcept
    : handle_(std::exchange(o.handle_, nullptr)), workers_(o.workers_), batch_(o.batch_) {}

Recognizer::~Recognizer() {
  if (handle_) SherpaOnnxDestroyOfflineRecognizer(handle_);
}

// The first name that exists wins: with encoder.fp16.onnx and encoder.onnx present, the fp16 file
// is chosen. If none exists the int8 path is still returned, and the caller's own file check then
// fails on it.
std::string find_model_file(const fs::path& folder, std::string_view part) {
  std::string p(part);
  for (const std::string& name : {p + ".int8.onnx", p + ".fp16.onnx", p + ".fp32.onnx", p + ".onnx"}) {
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec)) return utf8_lossy((folder / name).string());
  }
  return utf8_lossy((folder / (p + ".int8.onnx")).string());
}

// For example, the lines "a 0", "1" and "<blk> 2" pass: three ids, the largest is 2 and the blank
// has it. With "<blk> 0" and "a 1" the blank isn't last, so the file is refused.
bool tokens_file_is_sound(const fs::path& path) {
  std::optional<std::string> text;
  // A read error leaves text empty and so counts the same as a missing file.
  try {
    text = read_file_if_exists(path);
  } catch (const Error&) {
  }
  if (!text) return false;
  std::set<int64_t> ids;
  std::optional<int64_t> blank;
  for (std::string_view line : split_lines(*text)) {
    std::istringstream fields{std::string(line)};
    std::vector<std::string> parts;
    for (std::string s; fields >> s;) parts.push_back(s);
    if (parts.empty()) continue;
    if (parts.size() > 2) return false;
    auto id = parse_i64(parts.back());
    if (!id || *id < 0 || !ids.insert(*id).second) return false;
    if (parts.size() == 2 && parts[0] == "<blk>") blank = *id;
  }
  if (ids.empty() || !blank) return false;
  // The ids are distinct and not negative by now, so a largest id of count - 1 leaves no room for
  // a gap: 0, 1, 3 gives 3 against 2 and fails.
  if (*ids.rbegin() != int64_t(ids.size()) - 1) return false;  // 0..n-1, each once
  return *blank == int64_t(ids.size()) - 1;
}

// The match is exact because the config struct is laid out for one release. This has to run before
// create_recognizer hands that struct to the library.
void check_library_version() {
  const char* v = SherpaOnnxGetVersionStr();
  std::string got = v ? v : "";
  if (got != kSherpaVersion)
    throw Error(std::string("This worker needs version ") + kSherpaVersion +
                " of the speech library, but the one it found is " +
                (got.empty() ? std::string("of an unknown version") : "version " + got) + ".");
}

void check_library_has_cuda() {
  // ONNX Runtime exports one entry point per execution provider it was built with. Without the
  // CUDA one the speech library would quietly run on the processor while the program believes
  // the graphics card is working, so the run fails instead and the pipeline falls back openly.
  if (!dlsym(RTLD_DEFAULT, "OrtSessionOptionsAppendExecutionProvider_CUDA"))
    throw Error("the speech library can't use the graphics card: it was built without CUDA");
}

Recognizer create_recognizer(const std::string& model_folder, bool cuda, const RecognizerSizing& sizing) {
  // Every load failure gives this one message, including the line printed when the library ends
  // the process.
  auto failed = [&] { return Error("failed to load model from " + model_folder); };
  fs::path folder(model_folder);
  std::string encoder = find_model_file(folder, "encoder");
  std::string decoder = find_model_file(folder, "decoder");
  std::string joiner = find_model_file(folder, "joiner");
  std::string tokens = utf8_lossy((folder / "tokens.txt").string());
  // The library ends the process on a missing file or a bad tokens list rather than
  // reporting it, so those are checked here first.
  std::error_code ec;
  for (const std::string& f : {encoder, decoder, joiner})
    if (!fs::is_regular_file(f, ec)) throw failed();
  if (!tokens_file_is_sound(tokens)) throw failed();

  SherpaOnnxOfflineRecognizerConfig config;
  // Clears the members for the model kinds that aren't used, so their pointers are null and their
  // numbers 0. Only the fields set below differ from that.
  std::memset(&config, 0, sizeof config);
  config.feat_config.sample_rate = 16000;
  config.feat_config.feature_dim = 80;
  // The config only borrows these pointers; the strings are locals that stay alive until after the
  // create call.
  config.model_config.transducer.encoder = encoder.c_str();
  config.model_config.transducer.decoder = decoder.c_str();
  config.model_config.transducer.joiner = joiner.c_str();
  config.model_config.tokens = tokens.c_str();
  config.model_config.num_threads = int32_t(sizing.threads);
  config.model_config.debug = 0;
  config.model_config.provider = cuda ? "cuda" : "cpu";
  config.model_config.model_type = "nemo_transducer";
  config.decoding_method = nullptr;  // the library's default
  config.max_active_paths = 4;
  config.lm_config.scale = 1.0f;
  config.hotwords_score = 0;
  config.blank_penalty = 0;

  // A static initialiser runs once per process, so loading a second model doesn't register the
  // handler again.
  static const bool exit_hook = std::atexit(exit_while_loading) == 0;
  (void)exit_hook;
  // Built before the load, so the exit path only has to write finished bytes. The atomic holds a
  // pointer to this local, which is why it is cleared on both the throwing and the normal way out
  // before the string goes.
  const std::string line = "error: " + failed().message() + "\n";
  const SherpaOnnxOfflineRecognizer* handle = nullptr;
  loading_error = &line;
  try {
    handle = SherpaOnnxCreateOfflineRecognizer(&config);
  } catch (...) {
    // A damaged model file: ONNX Runtime throws through the C API.
    loading_error = nullptr;
    throw failed();
  }
  loading_error = nullptr;
  if (!handle) throw failed();
  return Recognizer(handle, sizing.workers, sizing.batch);
}

namespace {

// Leading Unicode white space removed.
std::string_view trim_leading_white_space(std::string_view s) {
  int32_t i = 0, n = int32_t(s.size());
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    // U8_NEXT moves i past a whole code point, so at keeps where it began. Malformed bytes give a
    // negative c and count as text, which ends the trimming there.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return s.substr(size_t(at));
  }
  return {};
}

// One element that isn't a number rejects the whole list, while an empty array gives an empty list
// rather than none.
std::optional<std::vector<float>> float_list(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<float> out;
  out.reserve(v.size());
  for (const Json& e : v) {
    if (!e.is_number()) return std::nullopt;
    out.push_back(float(e.get<double>()));
  }
  return out;
}

}  // namespace

// Joins tokens into words. With tokens " he", "llo", " you", timestamps 0.5, 0.7, 1.0, no
// durations and chunk_start 30, the result is "hello" from 30.5 to 31.0 and "you" from 31.0 to
// 31.1.
std::vector<Word> read_result_json(std::string_view json, double chunk_start) {
  Json root;
  try {
    root = parse_json(json).root;
  } catch (...) {
    return {};
  }
  if (!root.is_object()) return {};
  auto text = root.find("text");
  auto tokens_at = root.find("tokens");
  if (text == root.end() || !text->is_string()) return {};
  if (tokens_at == root.end() || !tokens_at->is_array()) return {};
  std::vector<std::string> tokens;
  for (const Json& t : *tokens_at) {
    if (!t.is_string()) return {};
    tokens.push_back(t.get<std::string>());
  }
  auto ts_at = root.find("timestamps");
  // Without timestamps no word can be placed, so the result is empty. Durations are optional:
  // missing or null is accepted, but a malformed list discards the result.
  if (ts_at == root.end() || ts_at->is_null()) return {};
  auto timestamps = float_list(*ts_at);
  if (!timestamps) return {};
  std::optional<std::vector<float>> durations;
  auto du_at = root.find("durations");
  if (du_at != root.end() && !du_at->is_null()) {
    durations = float_list(*du_at);
    if (!durations) return {};
  }

  std::vector<Word> words;
  // Tokens beyond the last timestamp are dropped. Surplus timestamps still count below, as the end
  // of the last token kept.
  size_t n = std::min(tokens.size(), timestamps->size());
  for (size_t i = 0; i < n; ++i) {
    double start = double((*timestamps)[i]) + chunk_start;
    double end;
    // The end is the token's own duration if there is one, else the next token's start, else 0.1 s
    // after its start. The choice is made per token, so a short durations list is fine.
    if (durations && i < durations->size()) end = start + double((*durations)[i]);
    else if (i + 1 < timestamps->size()) end = double((*timestamps)[i + 1]) + chunk_start;
    else end = start + 0.1;
    std::string_view token = tokens[i];
    std::string_view rest = trim_leading_white_space(token);
    if (rest.empty()) continue;
    // The test looks at the untrimmed token, whose leading plain space marks a new word. A first
    // token without one must start a word too, since back() needs an element. token[0] exists
    // because rest isn't empty.
    if (token[0] == ' ' || words.empty()) {
      words.push_back(Word{std::string(rest), start, end});
    } else {
      words.back().text += rest;
      words.back().end = end;
    }
  }
  return words;
}

// Measured from the sample count, not the words, so a silent chunk still has an end.
double chunk_end(const AudioChunk& chunk) { return chunk.start + double(chunk.samples.size()) / double(kSampleRate); }

namespace {

std::vector<Word> stream_words(const SherpaOnnxOfflineStream* stream, double chunk_start) {
  const char* json = SherpaOnnxGetOfflineStreamResultAsJson(stream);
  if (!json) return {};
  std::string copy = utf8_lossy(json);
  // The text belongs to the library and is released only after the copy is made. The stream stays
  // the caller's to destroy.
  SherpaOnnxDestroyOfflineStreamResultJson(json);
  return read_result_json(copy, chunk_start);
}

}  // namespace

Recognized recognize_chunk(const Recognizer& r, AudioChunk chunk) {
  Recognized out;
  out.end = chunk_end(chunk);
  const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(r.handle());
  SherpaOnnxAcceptWaveformOffline(stream, int32_t(kSampleRate), chunk.samples.data(), int32_t(chunk.samples.size()));
  SherpaOnnxDecodeOfflineStream(r.handle(), stream);
  out.words = stream_words(stream, chunk.start);
  SherpaOnnxDestroyOfflineStream(stream);
  return out;
}

// Chunks must come in audio order: the end is taken from the last one and the words are appended
// in sequence. An empty batch gives no words and an end of 0.
Recognized recognize_batch(const Recognizer& r, std::vector<AudioChunk> chunks) {
  if (chunks.empty()) return {};
  if (chunks.size() == 1) return recognize_chunk(r, std::move(chunks.front()));
  Recognized out;
  out.end = chunk_end(chunks.back());
  std::vector<const SherpaOnnxOfflineStream*> streams;
  streams.reserve(chunks.size());
  for (AudioChunk& c : chunks) {
    const SherpaOnnxOfflineStream* s = SherpaOnnxCreateOfflineStream(r.handle());
    SherpaOnnxAcceptWaveformOffline(s, int32_t(kSampleRate), c.samples.data(), int32_t(c.samples.size()));
    streams.push_back(s);
  }
  SherpaOnnxDecodeMultipleOfflineStreams(r.handle(), streams.data(), int32_t(streams.size()));
  for (size_t i = 0; i < streams.size(); ++i) {
    // Each stream is paired with its chunk by index, so a word at 1.5 s in a chunk starting at 20
    // lands at 21.5.
    std::vector<Word> w = stream_words(streams[i], chunks[i].start);
    out.words.insert(out.words.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
  }
  for (const SherpaOnnxOfflineStream* s : streams) SherpaOnnxDestroyOfflineStream(s);
  return out;
}

// Ends when stop is set, the chunks run out or nobody receives results. Stop is looked at between
// chunks only, so a decode under way is finished first.
void recognize_chunks(Intake& intake, const Recognizer& r, Sender<ChunkResult> results, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    std::optional<AudioChunk> chunk;
    uint64_t seq;
    {
      // Receiving and numbering happen under one lock, so numbers follow the channel's order.
      // Decoding runs outside it, so results may arrive out of order and the receiver sorts them
      // by seq.
      std::lock_guard lock(intake.m);
      chunk = intake.chunks.recv();
      if (!chunk) return;
      seq = intake.next++;
    }
    Recognized done = recognize_chunk(r, std::move(*chunk));
    if (!results.send(ChunkResult{seq, done.end, std::move(done.words)})) return;
  }
}

}  // namespace larkspool::worker

// The library's calls to _Exit() reach this definition rather than the C library's (the
// program's own symbols come first), so an end while a model loads is seen too.
extern "C" void _Exit(int status) {
  // Comes back only when no model is loading, and then the caller's status is used.
  larkspool::worker::exit_while_loading();
  larkspool::worker::end_process(status);
}
