/*
 * Builds the ffmpeg argument lists for a picture decoder and a sound decoder without starting a
 * process. Both begin with a shared head that lays down the input guards, the seek and the input,
 * then append their own output options and finish with pipe:1. The picture side also settles the
 * output size and, for .ts files, moves part of the seek into a trim filter.
 */
#include "player/decoder_args.h"

#include <algorithm>
#include <cmath>

#include "core/media/probe.h"
#include "core/text.h"

namespace larkspool {

namespace {
constexpr uint32_t max_side = 4096;

// Rounds half the scaled side and doubles it, so the result is even: 7680x4320 gives e = 0.5333,
// and 4320 becomes 2 * 1152 = 2304.
uint32_t scaled_side(uint32_t side, double e) {
  // round() rounds halves away from zero; the half is clamped before doubling.
  const double half = std::clamp(std::round(double(side) * e * 0.5), 0.0, 4294967295.0);
  const uint64_t v = 2 * uint64_t(half);
  // A very thin side can round to nothing: 10000x1 gives a half of 0.2, so the height becomes 2.
  if (v == 0) return 2;
  return uint32_t(std::min<uint64_t>(v, max_side));
}

bool is_ts(const std::filesystem::path& media) {
  std::string ext = media.extension().string();  // "" for a name that only begins with a dot
  for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return ext == ".ts";
}

Command decoder_head(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double seek) {
  Command cmd = tool_command(ffmpeg);
  add_input_guards(cmd, picture_decoders(), media);
  // "-ss" stands last because its value is the next word, and before "-i" because ffmpeg then
  // seeks in the input.
  for (const char* a : {"-hide_banner", "-nostdin", "-loglevel", "error", "-noautorotate", "-ss"}) cmd.arg(a);
  cmd.arg(six_decimals(seek)).arg("-i").arg(media.string());
  cmd.stdin_mode = Stdio::Null;
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Inherit;
  return cmd;
}
}  // namespace

PictureSize decoder_output_size(uint32_t w, uint32_t h) {
  // Sizes within the limit pass unchanged, odd or zero ones too, so the division below has a
  // divisor above 4096.
  if (w <= max_side && h <= max_side) return {w, h};
  const double e = double(max_side) / double(std::max(w, h));
  return {scaled_side(w, e), scaled_side(h, e)};
}

std::string tempo_chain(double speed) {
  if (speed == 1.0) return "";
  std::string chain;
  double s = speed;
  // Needs a speed above 0, since doubling never lifts zero to 0.5. A speed of 0.25 gives two
  // stages of 0.5.
  while (s < 0.5) {
    chain += "atempo=0.5,";
    s *= 2;
  }
  return chain + "atempo=" + format_double(s);
}

Command video_decoder_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                              const MediaFacts& facts, double x) {
  const PictureSize size = decoder_output_size(facts.width, facts.height);
  const std::string scale = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) +
                            ":out_range=" + (facts.full_range ? "pc" : "tv");
  double seek = std::max(x, 0.0);
  std::string filter = scale;
  if (is_ts(media)) {
    // A seek in MPEG-TS may land late: start up to 5 s early and trim to the time.
    const double h = std::max(x - 5, 0.0);
    seek = h;
    // Half a frame is taken off so that rounding cannot cut the wanted picture: x = 12 at 25 fps
    // seeks to 7 and trims at 4.98. setpts then restarts the times at 0.
    if (x > h)
      filter = "trim=start=" + six_decimals(std::max((x - h) - 0.5 / facts.fps, 0.0)) + ",setpts=PTS-STARTPTS," + scale;
  }
  Command cmd = decoder_head(ffmpeg, media, seek);
  for (const std::string& a :
       {std::string("-map"), std::string("0:v:0"), std::string("-vf"), filter, std::string("-fps_mode"),
        std::string("cfr"), std::string("-r"), format_double(facts.fps), std::string("-f"), std::string("rawvideo"),
        std::string("-pix_fmt"), std::string("yuv420p"), std::string("pipe:1")})
    cmd.arg(a);
  return cmd;
}

Command audio_decoder_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, uint32_t rate,
                              double x, double speed) {
  Command cmd = decoder_head(ffmpeg, media, std::max(x, 0.0));
  for (const char* a : {"-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar"}) cmd.arg(a);
  cmd.arg(std::to_string(rate));
  if (speed != 1.0) cmd.arg("-af").arg(tempo_chain(speed));
  cmd.arg("pipe:1");
  return cmd;
}

}  // namespace larkspool
