/*
 * Builds and runs a single ffmpeg command that takes at most one key frame per wanted time, then
 * matches the JPEGs on its standard output with the times in its error output. The seeks are
 * worked out from the same times twice, for the command and for reading showinfo, because
 * showinfo's times count from each seek. The filter graph and filters_per_input must agree, since
 * a showinfo line is traced to its input by filter number alone. When the pictures and times
 * differ in number, the whole batch fails.
 */
#include "core/storyboard/maker.h"

#include <charconv>
#include <cmath>

#include "core/error.h"
#include "core/media/probe.h"
#include "core/storyboard/messages.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;
namespace texts = storyboard_texts;

namespace {
constexpr double ts_lead = 5.0;  // a transport stream's key frames are found from this far back

// Counts the filters in one input's chain: trim, showinfo, scale and setpts, or six with the
// transport stream's reverse and second trim. Adding or removing a filter in the graph must change
// this number too.
size_t filters_per_input(bool ts) { return ts ? 6 : 4; }
}  // namespace

bool is_transport_stream(const fs::path& video) {
  std::string ext = video.extension().string();
  return ascii_equal_nocase(ext, ".ts");
}

std::vector<double> storyboard_seeks(const std::vector<double>& times, bool ts) {
  std::vector<double> out;
  // Times near the start are held at 0: in a transport stream 3 gives 0 and 12 gives 7.
  for (double t : times) out.push_back(std::max(ts ? t - ts_lead : t, 0.0));
  return out;
}

Command storyboard_frames_command(const fs::path& ffmpeg, const fs::path& video, uint32_t width, uint32_t height,
                                  const std::vector<double>& times) {
  const bool ts = is_transport_stream(video);
  const std::vector<double> seeks = storyboard_seeks(times, ts);
  Command cmd = tool_command(ffmpeg);
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("info");
  std::string graph, outs;
  const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height);
  for (size_t i = 0; i < times.size(); ++i) {
    add_input_guards(cmd, VIDEO_DECODERS, video);
    // Accurate seeking would drop the key frame that lies before the wanted time.
    cmd.arg("-threads").arg("1").arg("-skip_frame").arg("nokey").arg("-noautorotate").arg("-noaccurate_seek");
    cmd.arg("-ss").arg(six_decimals(seeks[i])).arg("-i").arg(video.string());
    const std::string n = std::to_string(i);
    // The end is measured from the seek, so 12 sought at 7 gives 5.001. trim leaves out a frame at
    // its end, and the extra millisecond keeps a key frame right at the wanted time. Reversing and
    // taking one frame then yields the last key frame.
    std::string pick = ts ? "trim=end=" + six_decimals(std::max(times[i], 0.0) - seeks[i] + 0.001) +
                                ",showinfo,reverse,trim=end_frame=1"
                          : "trim=end_frame=1,showinfo";
    // setpts stamps input n's picture with n seconds, which makes interleave send the pictures out
    // in input order.
    graph += "[" + n + ":v:0]" + pick + "," + scale + ",setpts=" + n + "/TB[v" + n + "];";
    outs += "[v" + n + "]";
  }
  graph += outs + "interleave=nb_inputs=" + std::to_string(times.size()) + "[out]";
  cmd.arg("-filter_complex").arg(graph).arg("-map").arg("[out]").arg("-fps_mode").arg("passthrough");
  cmd.arg("-filter_complex_threads").arg("1").arg("-threads").arg("1");
  cmd.arg("-c:v").arg("mjpeg").arg("-q:v").arg("5").arg("-f").arg("image2pipe").arg("pipe:1");
  cmd.stdin_mode = Stdio::Null;
  return cmd;
}

std::vector<std::optional<double>> showinfo_times(std::string_view err, const std::vector<double>& seeks, bool ts) {
  std::vector<std::optional<double>> out(seeks.size());
  const size_t k = filters_per_input(ts);
  for (std::string_view line : split_lines(err)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    size_t at = line.find("Parsed_showinfo_");
    if (at == line.npos) continue;
    std::string_view rest = line.substr(at + 16);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    size_t f = 0;
    if (digits == 0 || std::from_chars(rest.data(), rest.data() + digits, f).ec != std::errc()) continue;
    size_t pts = line.find("pts_time:");
    if (pts == line.npos || line.find(" n:") == line.npos) continue;
    std::string_view value = line.substr(pts + 9);
    value = value.substr(0, value.find_first_of(" \t"));
    auto p = parse_double(value);
    // showinfo is second in each chain, so its number leaves 1 when divided by the chain length:
    // with 4 filters, 5 is input 1 and 3 is ignored.
    if (!p || f % k != 1 || f / k >= seeks.size()) continue;
    size_t i = f / k;
    double t = std::round((seeks[i] + *p) * 1e6) / 1e6;
    // A transport stream logs its key frames before the reverse, and the one kept is the latest.
    if (!out[i] || t > *out[i]) out[i] = t;
  }
  return out;
}

std::vector<std::string_view> cut_jpegs(std::string_view b) {
  std::vector<std::string_view> out;
  size_t start = 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  while (start + 2 <= b.size() && byte(start) == 0xFF && byte(start + 1) == 0xD8) {
    size_t i = start + 2;
    bool whole = false;
    while (i < b.size()) {
      if (byte(i) != 0xFF) return out;  // not at a marker: the data is not a JPEG we can walk
      while (i < b.size() && byte(i) == 0xFF) ++i;
      if (i >= b.size()) return out;
      unsigned char m = byte(i++);
      if (m == 0xD9) {
        whole = true;
        break;
      }
      // These markers stand alone, with no length after them.
      if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
      if (i + 2 > b.size()) return out;
      size_t length = size_t(byte(i)) << 8 | byte(i + 1);
      // The length counts its own two bytes, so this lands just past the segment.
      i += length;
      if (i > b.size()) return out;
      if (m == 0xDA) {
        // Entropy-coded data up to the next marker that is no stuffing and no restart.
        while (i + 1 < b.size() &&
               !(byte(i) == 0xFF && byte(i + 1) != 0x00 && !(byte(i + 1) >= 0xD0 && byte(i + 1) <= 0xD7)))
          ++i;
        // The data ran out before another marker, so this picture is cut off and is not returned.
        if (i + 1 >= b.size()) return out;
      }
    }
    if (!whole) return out;
    out.push_back(b.substr(start, i - start));
    start = i;
  }
  return out;
}

std::string_view last_line(std::string_view text) {
  std::string_view last;
  for (std::string_view line : split_lines(text))
    if (!trim_ascii_space(line).empty()) last = line;
  if (last.ends_with('\r')) last.remove_suffix(1);
  return last;
}

std::vector<std::optional<StoryboardPicture>> make_storyboard_frames(const fs::path& ffmpeg, const fs::path& video,
                                                                     uint32_t width, uint32_t height,
                                                                     const std::vector<double>& times,
                                                                     const Clock& clock) {
  const bool ts = is_transport_stream(video);
  CapturedRun run = with_context("run " + ffmpeg.string(), [&] {
    return run_captured(storyboard_frames_command(ffmpeg, video, width, height, times),
                        {storyboard_run_limit, storyboard_output_cap}, clock);
  });
  const std::string err = utf8_lossy(run.err);
  if (!run.status.success() || run.timed_out || run.truncated)
    throw Error(fill_text(texts::frames_unreadable, {last_line(err)}));
  std::vector<std::optional<double>> found = showinfo_times(err, storyboard_seeks(times, ts), ts);
  // These are views into run.out; the bytes are copied when the result is built.
  std::vector<std::string_view> pictures = cut_jpegs(run.out);
  size_t with_time = 0;
  for (const auto& t : found) with_time += t.has_value();
  // The JPEGs carry no input number, so they can be dealt out in order only when the counts agree.
  // This also keeps next within pictures.
  if (pictures.size() != with_time)
    throw Error(fill_text(texts::frames_mismatch, {std::to_string(pictures.size()), std::to_string(with_time)}));
  std::vector<std::optional<StoryboardPicture>> out(times.size());
  size_t next = 0;
  for (size_t i = 0; i < found.size(); ++i)
    if (found[i]) out[i] = StoryboardPicture{*found[i], std::string(pictures[next++])};
  return out;
}

}  // namespace larkspool
