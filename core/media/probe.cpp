/*
 * Learns a media file's duration, streams, picture size, frame rate and colours by running ffmpeg
 * on it without an output and reading the stream dump from standard error. The probing functions
 * get that text from run_probe and hand it to pure readers, which share first_picture_line and the
 * splitting helpers. The guard functions set the format, decoder and protocol limits for these
 * runs and for other ffmpeg command lines. The two path comparisons at the end stand apart from
 * probing.
 */
#include "core/media/probe.h"

#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

constexpr std::string_view loopback_prefix = "http://127.0.0.1:";

std::string_view trim_left(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f'))
    ++i;
  return s.substr(i);
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != s.npos; }

bool is_stream_line(std::string_view line) { return trim_left(line).starts_with("Stream #"); }

// ffmpeg lists cover art as a video stream too, marked as an attached picture; without that test a
// music file would seem to have a picture. The view returned points into the dump.
std::optional<std::string_view> first_picture_line(std::string_view dump) {
  for (auto line : split_lines(dump))
    if (is_stream_line(line) && contains(line, ": Video: ") && !contains(line, "(attached pic)")) return line;
  return std::nullopt;
}

// Only digits after an optional plus sign count, so "1080p" is refused whole. The limit is tested
// after each digit, long before the 64-bit value could overflow.
std::optional<uint32_t> read_u32(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// With any_of each separator character cuts on its own, else the whole string does. Empty pieces
// are kept: "a, b" cut at any of ", " gives "a", "" and "b".
std::vector<std::string_view> split(std::string_view s, std::string_view seps_or_sep, bool any_of) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = any_of ? s.find_first_of(seps_or_sep, start) : s.find(seps_or_sep, start);
    if (at == s.npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + (any_of ? 1 : seps_or_sep.size());
  }
}

// The line must hold ": Video: ", which first_picture_line sees to. Commas inside parentheses
// don't cut, so "h264 (High), yuv420p(tv, bt709), 1920x1080" has " yuv420p(tv, bt709)" as its
// second field, from which come the pieces "tv" and "bt709".
void read_colour(std::string_view line, VideoProbe& v) {
  size_t at = line.find(": Video: ");
  std::string_view rest = line.substr(at + 9);
  std::vector<std::string_view> fields;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '(') ++depth;
    else if (rest[i] == ')') --depth;
    else if (rest[i] == ',' && depth == 0) {
      fields.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  if (fields.empty()) return;  // no comma at depth 0
  fields.push_back(rest.substr(start));
  std::string_view pix = trim_ascii_space(fields[1]);
  size_t paren = pix.find('(');
  std::string_view name = pix.substr(0, paren);
  std::string_view colour = paren == pix.npos ? std::string_view() : pix.substr(paren + 1);
  while (colour.ends_with(')')) colour.remove_suffix(1);
  std::vector<std::string_view> pieces;
  if (!colour.empty())
    for (auto piece : split(colour, ",", true)) pieces.push_back(trim_ascii_space(piece));
  for (auto piece : pieces) {
    // Where ffmpeg prints three names joined by slashes, the matrix is the first:
    // "bt2020nc/bt2020/smpte2084" is read as "bt2020nc".
    std::string_view m = piece.substr(0, piece.find('/'));
    if (m == "bt709") {
      v.matrix = ColorMatrix::bt709;
      break;
    }
    if (m == "bt2020nc" || m == "bt2020c") {
      v.matrix = ColorMatrix::bt2020;
      break;
    }
  }
  bool pc = false;
  for (auto piece : pieces)
    if (piece == "pc") pc = true;
  v.full_range = pc || trim_ascii_space(name).starts_with("yuvj");
}

std::optional<std::string> codec_after(std::string_view dump, std::string_view marker) {
  for (auto line : split_lines(dump)) {
    if (!is_stream_line(line) || contains(line, "(attached pic)")) continue;
    size_t at = line.find(marker);
    if (at == line.npos) continue;
    std::string_view rest = line.substr(at + marker.size());
    std::string_view name = rest.substr(0, rest.find_first_of(", ("));
    if (name.empty()) return std::nullopt;
    return std::string(name);
  }
  return std::nullopt;
}

std::string run_probe(const fs::path& ffmpeg, const fs::path& input, bool loopback_allowed, const ProbeLimits& limits,
                      const Clock& clock) {
  return with_context("run ffmpeg", [&] {
    Command cmd = tool_command(ffmpeg);
    if (loopback_allowed) add_input_guards(cmd, AUDIO_DECODERS, input);
    else add_file_input_guards(cmd, AUDIO_DECODERS);
    cmd.arg("-hide_banner").arg("-nostdin").arg("-i").arg(input.string());
    cmd.stdin_mode = Stdio::Null;
    CapturedRun run = run_captured(std::move(cmd), {limits.time_limit, limits.max_output}, clock);
    if (run.timed_out)
      throw Error("ffmpeg gave no answer within " +
                  format_double(static_cast<double>(limits.time_limit.count()) / 1000.0) + " s");
    // The exit status says nothing here: no output was named, so ffmpeg always fails.
    return utf8_lossy(run.err);
  });
}

}  // namespace

std::string picture_decoders() { return std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS); }

namespace {
// These options apply to the next input named, so they go before its -i and are repeated for each
// further input.
void add_guards(Command& cmd, std::string_view decoders, bool loopback) {
  cmd.arg("-format_whitelist").arg(std::string(INPUT_FORMATS));
  cmd.arg("-codec_whitelist").arg(std::string(decoders));
  cmd.arg("-protocol_whitelist").arg(loopback ? "http,tcp" : "file");
}
}  // namespace

void add_input_guards(Command& cmd, std::string_view decoders, const fs::path& input) {
  const std::string& text = input.native();
  add_guards(cmd, decoders, is_valid_utf8(text) && std::string_view(text).starts_with(loopback_prefix));
}

void add_file_input_guards(Command& cmd, std::string_view decoders) { add_guards(cmd, decoders, false); }

std::optional<double> frame_rate_from_probe(std::string_view dump) {
  auto line = first_picture_line(dump);
  if (!line) return std::nullopt;
  for (auto piece : split(*line, ", ", false)) {
    if (piece.size() < 4 || !piece.ends_with(" fps")) continue;
    auto f = parse_double(piece.substr(0, piece.size() - 4));
    if (!f) continue;
    if (!(*f > 0)) return std::nullopt;
    if (std::isinf(*f) || *f == std::floor(*f)) return *f;
    // The dump rounds rates to two decimals, so a rate close to N * 1000/1001 is put back to it:
    // 23.98 * 1.001 rounds to 24, 24000/1001 is 23.976, and the difference of 0.004 is below
    // 0.006. For 12.5 the candidate is 12.987, too far off, so 12.5 stays.
    double r = std::round(1.001 * *f) * 1000.0 / 1001.0;
    return std::fabs(*f - r) < 0.006 ? r : *f;
  }
  return std::nullopt;
}

ProbeText read_probe_text(std::string_view dump) {
  ProbeText t;
  auto lines = split_lines(dump);
  for (auto raw : lines) {
    std::string_view line = trim_ascii_space(raw);
    if (!line.starts_with("Duration: ")) continue;
    std::string_view rest = line.substr(10);
    rest = rest.substr(0, rest.find(','));
    auto parts = split(rest, ":", true);
    // "N/A" has fewer than three parts and is passed over, so the duration may stay unset.
    // "00:01:30.50" gives 60 + 30.5 = 90.5 seconds.
    if (parts.size() < 3) continue;
    auto h = parse_double(parts[0]), m = parse_double(parts[1]), s = parse_double(parts[2]);
    if (!h || !m || !s) continue;
    t.duration = *h * 3600 + *m * 60 + *s;
    break;
  }
  for (auto line : lines) {
    if (!is_stream_line(line) || contains(line, "(attached pic)")) continue;
    if (contains(line, ": Audio:")) t.has_audio = true;
    if (contains(line, ": Video:")) t.has_video = true;
  }
  return t;
}

MediaProbe read_media_probe(std::string_view dump) {
  MediaProbe probe;
  if (auto line = first_picture_line(dump)) {
    std::optional<std::pair<uint32_t, uint32_t>> size;
    for (auto token : split(*line, ", ", true)) {
      size_t x = token.find('x');
      if (x == token.npos) continue;
      // Other tokens hold an "x" too, such as a codec tag: "0x31637661" reads as 0 by 31637661 and
      // fails the test for zero, while "1920x1080" passes.
      auto w = read_u32(token.substr(0, x)), h = read_u32(token.substr(x + 1));
      if (w && h && *w > 0 && *h > 0) {
        size = {*w, *h};
        break;
      }
    }
    // Without a readable size the answer has no video at all, though a stream line was found; a
    // missing rate only falls back to 30.
    if (size) {
      VideoProbe v;
      v.width = size->first;
      v.height = size->second;
      v.frame_rate = frame_rate_from_probe(dump).value_or(30.0);
      read_colour(*line, v);
      probe.video = v;
    }
  }
  for (auto line : split_lines(dump))
    if (is_stream_line(line) && contains(line, ": Audio: ")) probe.has_audio = true;
  probe.duration = read_probe_text(dump).duration;
  return probe;
}

Streams read_codecs(std::string_view dump) {
  return Streams{codec_after(dump, ": Video: "), codec_after(dump, ": Audio: ")};
}

MediaProbe probe_media(const fs::path& ffmpeg, const fs::path& input, const ProbeLimits& limits, const Clock& clock) {
  return read_media_probe(run_probe(ffmpeg, input, true, limits, clock));
}

std::optional<double> probe_frame_rate(const fs::path& ffmpeg, const fs::path& input, const ProbeLimits& limits,
                                       const Clock& clock) {
  // `false` keeps the protocol list at "file", so a loopback URL can't be opened here and gives no
  // rate.
  return frame_rate_from_probe(run_probe(ffmpeg, input, false, limits, clock));
}

Streams probe_codecs(const fs::path& ffmpeg, const fs::path& input, const ProbeLimits& limits, const Clock& clock) {
  return read_codecs(run_probe(ffmpeg, input, false, limits, clock));
}

bool same_file(const fs::path& a, const fs::path& b) {
  // canonical fails for a path that doesn't exist, so even two equal names of a missing file
  // answer false.
  std::error_code ea, eb;
  fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

bool is_managed_ffmpeg(const fs::path& tool_folder, const fs::path& ffmpeg) {
  auto parts = [](const fs::path& p) {
    std::vector<fs::path> out;
    bool first = true;
    for (const auto& c : p) {
      // Empty pieces come from doubled or trailing separators; "." inside adds nothing.
      if (c.empty() || (!first && c == ".")) continue;
      out.push_back(c);
      first = false;
    }
    return out;
  };
  // Doubled separators and inner "." pieces don't matter: "/t/./ffmpeg" matches the tool folder
  // "/t". Links and ".." are not resolved, so a detour through them doesn't match.
  return parts(tool_folder / "ffmpeg") == parts(ffmpeg);
}

}  // namespace larkspool
