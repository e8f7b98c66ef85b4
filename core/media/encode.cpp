/*
 * Builds ffmpeg's output arguments for a codec and quality, and tells whether a given ffmpeg has
 * the encoders they name. The check reads the encoder names out of the same argument lists, so the
 * two cannot drift apart. Probed lists are cached by path under two locks: the map's, held just to
 * find an entry, and the entry's, held through the probe. clip_format_refusal ties both halves
 * together.
 */
#include "core/media/encode.h"

#include <sys/stat.h>

#include <map>

#include "core/guarded.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/process/line_reader.h"
#include "core/process/spawn.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

struct CodecRow {
  std::string_view format_name;
  std::string_view crf[3];      // H.264 and H.265
  std::string_view profile[3];  // DNxHR and ProRes
};
// Rows are indexed by ClipCodec's value and the inner arrays by ClipQuality's, so their order has
// to follow those enums. A codec fills either `crf` or `profile`; the other stays empty.
constexpr CodecRow codecs[] = {
    {"MP4 H.264", {"23", "18", "14"}, {}},
    {"MP4 H.265", {"26", "22", "18"}, {}},
    {"MOV DNxHR", {}, {"dnxhr_lb", "dnxhr_sq", "dnxhr_hq"}},
    {"MOV ProRes", {}, {"0", "1", "3"}},
};

const CodecRow& row(ClipCodec codec) { return codecs[static_cast<size_t>(codec)]; }
bool is_quicktime(ClipCodec codec) { return codec == ClipCodec::Dnxhr || codec == ClipCodec::Prores; }

// The word after `flag` in an argument list; empty when there is none.
std::string_view after(const std::vector<std::string_view>& args, std::string_view flag) {
  // Stops one short of the end, so a flag that is the last word counts as having no value.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return {};
}

}  // namespace

// The returned views point at string literals, the table's included, so the list may outlive the
// call.
std::vector<std::string_view> picture_encode_args(ClipQuality quality, ClipCodec codec) {
  const size_t q = static_cast<size_t>(quality);
  std::vector<std::string_view> a;
  auto add = [&](std::initializer_list<std::string_view> more) { a.insert(a.end(), more); };
  switch (codec) {
    case ClipCodec::H264:
      add({"-c:v", "libx264", "-preset", "veryfast", "-crf", row(codec).crf[q], "-pix_fmt", "yuv420p"});
      break;
    case ClipCodec::H265:
      // The hvc1 tag is the one Apple's players expect for H.265 in MP4.
      add({"-c:v", "libx265", "-preset", "fast", "-crf", row(codec).crf[q], "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
           "-x265-params", "log-level=error"});
      break;
    case ClipCodec::Dnxhr:
      add({"-c:v", "dnxhd", "-profile:v", row(codec).profile[q], "-pix_fmt", "yuv422p"});
      break;
    case ClipCodec::Prores:
      add({"-c:v", "prores_ks", "-profile:v", row(codec).profile[q], "-pix_fmt", "yuv422p10le"});
      break;
  }
  // n_forced counts the key frames forced so far: after three, the next is forced at the first
  // frame with t of 3 or more. DNxHR and ProRes code every frame by itself and need none.
  if (!is_quicktime(codec)) add({"-force_key_frames", "expr:gte(t,n_forced*1)"});  // a key frame at least every second
  return a;
}

std::vector<std::string_view> sound_encode_args(ClipCodec codec, bool has_video) {
  // The container is always named with -f, since ffmpeg cannot tell it from an output name ending
  // in ".part". Sound alone goes into a WAV file.
  if (is_quicktime(codec)) return {"-c:a", "pcm_s16le", "-f", has_video ? "mov" : "wav"};
  return {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
}

std::vector<std::string_view> encode_args(ClipQuality quality, ClipCodec codec, bool has_video) {
  // Keeps the source's metadata and chapters out of the result.
  std::vector<std::string_view> a = {"-map_metadata", "-1", "-map_chapters", "-1"};
  if (has_video) {
    auto picture = picture_encode_args(quality, codec);
    a.insert(a.end(), picture.begin(), picture.end());
  }
  auto sound = sound_encode_args(codec, has_video);
  a.insert(a.end(), sound.begin(), sound.end());
  return a;
}

std::string_view clip_format_name(ClipCodec codec) { return row(codec).format_name; }

std::optional<std::set<std::string, std::less<>>> read_encoder_list(std::string_view output) {
  auto lines = split_lines(output);
  auto line = lines.begin();
  auto trim_left = [](std::string_view s) {
    size_t i = s.find_first_not_of(" \t\v\f\r");
    return i == s.npos ? std::string_view() : s.substr(i);
  };
  while (line != lines.end() && !trim_left(*line).starts_with("------")) ++line;
  if (line == lines.end()) return std::nullopt;
  std::set<std::string, std::less<>> names;
  // A line such as " V....D libx264 H.264" yields "libx264": the first word is the flags. Lines
  // with fewer than two words are skipped, so a list with no entries gives an empty set, not none.
  for (++line; line != lines.end(); ++line) {
    std::string_view rest = trim_left(*line);
    size_t first_end = rest.find_first_of(" \t\v\f\r");
    if (first_end == rest.npos) continue;
    std::string_view second = trim_left(rest.substr(first_end));
    second = second.substr(0, second.find_first_of(" \t\v\f\r"));
    if (!second.empty()) names.emplace(second);
  }
  return names;
}

namespace {

// Tells one installed ffmpeg from its replacement at the same path; a change in size or in
// modification time, down to the nanosecond, counts as a new version.
struct FileVersion {
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileVersion& o) const {
    return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct CacheEntry {
  FileVersion version;
  EncoderSet encoders;  // null until a probe succeeded
};

using Cache = std::map<std::string, std::shared_ptr<Guarded<CacheEntry>>, std::less<>>;

Guarded<Cache>& encoder_cache() {
  static auto* cache = new Guarded<Cache>(LockRank::encoder_cache);  // never freed: callers may run at exit
  return *cache;
}

// One run of "ffmpeg -hide_banner -encoders"; none on any failure.
std::optional<std::set<std::string, std::less<>>> run_encoder_probe(const fs::path& ffmpeg, const Clock& clock) {
  try {
    Command cmd = tool_command(ffmpeg);
    cmd.arg("-hide_banner").arg("-encoders");
    cmd.stdin_mode = Stdio::Null;
    cmd.stderr_mode = Stdio::Null;
    cmd.stdout_mode = Stdio::Pipe;
    Child child = spawn(std::move(cmd));
    // The reader starts before the wait: a list longer than the pipe holds would otherwise block
    // ffmpeg until the time limit.
    OutputReader out = spawn_stderr_reader(child.take_stdout(), output_reader_keep, "encoder-probe");
    auto status = child.wait_for(encoder_probe_limit, std::chrono::milliseconds(5), clock);
    std::string text = out.join();
    // An empty status means the time limit passed.
    if (!status || !status->success()) return std::nullopt;
    return read_encoder_list(utf8_lossy(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

EncoderSet probe_encoders(const fs::path& ffmpeg, const Clock& clock) {
  struct stat st;
  if (::stat(ffmpeg.c_str(), &st) != 0) return nullptr;
  // Taken before the probe, so if the file is replaced meanwhile, the stored version no longer
  // matches and the next call probes again.
  const FileVersion now{st.st_size, st.st_mtim};
  std::shared_ptr<Guarded<CacheEntry>> slot;
  {
    auto cache = encoder_cache().lock();
    auto& found = (*cache)[ffmpeg.native()];
    if (!found) found = std::make_shared<Guarded<CacheEntry>>(LockRank::encoder_entry);
    // The shared pointer is copied out so that the map's lock is let go before the entry's is
    // taken. The map's rank is a leaf, and a slow probe of one ffmpeg must not hold up callers
    // asking about another.
    slot = found;
  }
  auto entry = slot->lock();
  // Checked under the entry's lock, so callers who waited for a running probe find its result
  // here.
  if (entry->encoders && entry->version == now) return entry->encoders;
  auto names = run_encoder_probe(ffmpeg, clock);
  // The entry is left as it was, so the next caller tries again.
  if (!names) return nullptr;
  entry->version = now;
  // A new set each time: callers still holding the former one keep it unchanged.
  entry->encoders = std::make_shared<const std::set<std::string, std::less<>>>(std::move(*names));
  return entry->encoders;
}

bool encoders_missing(const std::set<std::string, std::less<>>& encoders, ClipCodec codec, bool has_video) {
  // Standard stands for every quality, as quality changes only the crf or profile. H.264 with a
  // picture needs libx264 and aac, without one only aac.
  if (has_video && !encoders.contains(after(encode_args(ClipQuality::Standard, codec, true), "-c:v"))) return true;
  return !encoders.contains(after(encode_args(ClipQuality::Standard, codec, has_video), "-c:a"));
}

std::optional<std::string> clip_format_refusal(const fs::path& tool_folder, const fs::path& ffmpeg, ClipCodec codec,
                                               bool has_video, const Clock& clock) {
  EncoderSet encoders = probe_encoders(ffmpeg, clock);
  // An unknown list refuses nothing; the cut itself then shows whether ffmpeg can make the format.
  if (!encoders || !encoders_missing(*encoders, codec, has_video)) return std::nullopt;
  return fill_text(is_managed_ffmpeg(tool_folder, ffmpeg) ? media_texts::own_ffmpeg_cannot_make
                                                          : media_texts::system_ffmpeg_cannot_make,
                   {clip_format_name(codec)});
}

}  // namespace larkspool
