/*
 * Plans an edit render and writes what ffmpeg needs for it: filter graphs, chapters, a list of
 * runs and argument lists. lay_out_render groups the stretches into ffmpeg inputs, probes their
 * files and fixes the output's shape; the later steps build on that layout. The order of its
 * inputs is their order on the command line, and the graph's labels depend on it. A long edit is
 * divided by render_runs, each range gets its own layout from run_layout, and join_args puts the
 * finished runs together.
 */
#include "core/media/render_graph.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/error.h"
#include "core/media/encode.h"
#include "core/media/messages.h"
#include "core/process/spawn.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

constexpr double tiny = 1e-6;

// Parts of one file share an input while each starts at or after the previous one's end,
// at most `gap` seconds later, up to max_shared_parts of them.
std::vector<RenderInput> group_inputs(const std::vector<RenderPart>& parts, std::vector<size_t>& part_input,
                                      double gap) {
  std::vector<RenderInput> inputs;
  // Only the newest input of a file can take another part. With a gap of 5 s, parts 0 to 10 and 12
  // to 20 share an input; a part 5 to 8 then goes backwards and opens a second one, which the
  // file's later parts are compared with.
  std::map<fs::path, size_t> latest;  // file → its latest input
  part_input.assign(parts.size(), no_input);
  for (size_t i = 0; i < parts.size(); ++i) {
    const RenderPart& p = parts[i];
    if (!p.file) continue;
    auto at = latest.find(*p.file);
    if (at != latest.end()) {
      RenderInput& in = inputs[at->second];
      double last_end = parts[in.parts.back()].end;
      if (in.parts.size() < max_shared_parts && p.start >= last_end - tiny && p.start - last_end <= gap) {
        in.parts.push_back(i);
        part_input[i] = at->second;
        continue;
      }
    }
    RenderInput in;
    in.file = *p.file;
    // The input is opened a second early, at 11.5 for a part starting at 12.5; the exact cut is
    // left to the graph's trim.
    in.seek = std::max(p.start - 1, 0.0);
    in.parts.push_back(i);
    latest[*p.file] = inputs.size();
    part_input[i] = inputs.size();
    inputs.push_back(std::move(in));
  }
  return inputs;
}

// 4:2:0 pictures need even sides: 1081 becomes 1080, while 0 and 1 become 2.
uint32_t even_size(uint32_t v) {
  v -= v % 2;
  return v < 3 ? 2 : v;
}

void add_label(std::string& out, char kind, size_t i) {
  out += '[';
  out += kind;
  out += std::to_string(i);
  out += ']';
}

// The label of part i's stream: its branch of its input's shaped stream.
std::string source_label(const RenderLayout& l, size_t part, char kind) {
  // The part must have an input. The third part of input 0 gets "[i0v2]", the name add_shaped gave
  // that branch.
  size_t k = l.part_input[part];
  const RenderInput& in = l.inputs[k];
  size_t branch = size_t(std::find(in.parts.begin(), in.parts.end(), part) - in.parts.begin());
  return "[i" + std::to_string(k) + kind + std::to_string(branch) + "]";
}

// An input's stream brought to the output's shape once, then split into one branch per part
// it feeds: shaping each part on its own would set up a scaler or resampler per part.
void add_shaped(std::string& out, const RenderLayout& l, size_t k, char kind, std::string_view shape) {
  const RenderInput& in = l.inputs[k];
  out += "[" + std::to_string(k) + ":" + kind + ":0]";
  out += shape;
  // A label can be read only once in a filter graph, hence the split: three parts give
  // ",split=3[i0v0][i0v1][i0v2];". A single part needs none.
  if (in.parts.size() > 1) {
    out += kind == 'v' ? ",split=" : ",asplit=";
    out += std::to_string(in.parts.size());
  }
  for (size_t b = 0; b < in.parts.size(); ++b) out += "[i" + std::to_string(k) + kind + std::to_string(b) + "]";
  out += ';';
}

}  // namespace

RenderLayout lay_out_render(std::vector<RenderPart> parts, const std::function<MediaProbe(const fs::path&)>& probe) {
  // Written as a negation so that a NaN time is refused too, and done before any file is probed.
  for (const RenderPart& p : parts)
    if (!(p.end > p.start))
      throw Error(fill_text(media_texts::render_part_backwards, {format_double(p.start), format_double(p.end)}));
  RenderLayout l;
  l.parts = std::move(parts);
  l.inputs = group_inputs(l.parts, l.part_input, input_share_gap);
  // Too many inputs: group again with no limit on the gap, at the price of reading through unused
  // stretches. Backward jumps and max_shared_parts still open new inputs, so the count may stay
  // above the mark.
  if (l.inputs.size() > max_separate_inputs)
    l.inputs = group_inputs(l.parts, l.part_input, std::numeric_limits<double>::infinity());

  std::map<fs::path, MediaProbe> probes;  // each file once
  // The first input with a picture sets size and rate for the whole output; without one only sound
  // is rendered.
  std::optional<VideoProbe> first_picture;
  for (RenderInput& in : l.inputs) {
    auto at = probes.find(in.file);
    if (at == probes.end()) at = probes.emplace(in.file, probe(in.file)).first;
    in.picture = at->second.video.has_value();
    in.sound = at->second.has_audio;
    if (in.picture && !first_picture) first_picture = at->second.video;
  }
  if (first_picture) {
    l.shape.picture = true;
    l.shape.width = even_size(first_picture->width);
    l.shape.height = even_size(first_picture->height);
    l.shape.rate = first_picture->frame_rate > 0 ? first_picture->frame_rate : 30;
  }
  for (const RenderPart& p : l.parts) l.total += p.length();
  return l;
}

std::string render_filter_graph(const RenderLayout& l) {
  const RenderShape& s = l.shape;
  const std::string w = std::to_string(s.width), h = std::to_string(s.height), r = format_double(s.rate);
  // The parts must reach concat in the same size and pixel shape. A 1440x1080 source in a
  // 1920x1080 output keeps its size and gets (1920 - 1440) / 2 = 240 black pixels on each side.
  const std::string picture_shape = "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" +
                                    h + ":(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p";
  const std::string sound_shape = "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
  std::string g;
  for (size_t k = 0; k < l.inputs.size(); ++k) {
    // Shaped streams are made under the same conditions as their branches are read further down; a
    // label that nothing reads would make ffmpeg refuse the graph.
    if (s.picture && l.inputs[k].picture) add_shaped(g, l, k, 'v', picture_shape);
    if (l.inputs[k].sound) add_shaped(g, l, k, 'a', sound_shape);
  }
  for (size_t i = 0; i < l.parts.size(); ++i) {
    const RenderPart& p = l.parts[i];
    const RenderInput* in = l.part_input[i] == no_input ? nullptr : &l.inputs[l.part_input[i]];
    const std::string d = six_decimals(p.length());
    std::string ts, te;
    if (in) {
      // Times count from the input's seek point. Both cuts lie half a millisecond early, so a
      // frame whose stamp was rounded down to whole milliseconds stays on its own side: with a
      // start at 1/30 s and no seek, the trim begins at 0.032833 and keeps a frame stamped 0.033.
      ts = six_decimals(std::max(p.start - in->seek - 0.0005, 0.0));
      te = six_decimals(p.end - in->seek - 0.0005);
    }
    if (s.picture) {
      if (in && in->picture)
        g += source_label(l, i, 'v') + "trim=start=" + ts + ":end=" + te + ",setpts=PTS-STARTPTS,fps=" + r;
      else g += "color=c=black:s=" + w + "x" + h + ":r=" + r + ":d=" + d + ",format=yuv420p";
      add_label(g, 'v', i);
      g += ';';
    }
    // A part without sound still supplies silence, since concat wants the same streams from every
    // part.
    if (in && in->sound) g += source_label(l, i, 'a') + "atrim=start=" + ts + ":end=" + te + ",asetpts=PTS-STARTPTS";
    else g += "anullsrc=r=48000:cl=stereo,atrim=duration=" + d + ",aformat=sample_fmts=fltp:channel_layouts=stereo";
    add_label(g, 'a', i);
    g += ';';
  }
  for (size_t i = 0; i < l.parts.size(); ++i) {
    if (s.picture) add_label(g, 'v', i);
    add_label(g, 'a', i);
  }
  g += "concat=n=" + std::to_string(l.parts.size()) + ":v=" + (s.picture ? "1" : "0") + ":a=1";
  g += s.picture ? "[v][a]" : "[a]";
  return g;
}

std::string escape_chapter_title(std::string_view title) {
  std::string out;
  // A line break would end the title's line, so like the other control characters it becomes a
  // space instead of being escaped.
  for (size_t i = 0; i < title.size();) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    if (c == '#' || c == ';' || c == '=' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c < 32 || c == 127) {
      out += ' ';
      ++i;
    } else if (c == 0xC2 && i + 1 < title.size() && static_cast<unsigned char>(title[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(title[i + 1]) <= 0x9F) {
      out += ' ';  // U+0080 to U+009F, the C1 controls
      i += 2;
    } else {
      out += char(c);
      ++i;
    }
  }
  // ffmpeg's reader takes a newline right after a backslash as part of the line, escaped or not.
  if (!out.empty() && out.back() == '\\') out += ' ';
  return out;
}

std::string chapters_text(const std::vector<RenderChapter>& chapters, double total) {
  // Times are held within the video and rounded to milliseconds. Chapters at 0 and 12.3456 s in a
  // video of 60 s give 0 to 12346 and 12346 to 60000: each ends where the next starts.
  auto ms = [&](double t) { return std::llround(std::clamp(t, 0.0, total) * 1000); };
  std::string out = ";FFMETADATA1\n";
  for (size_t i = 0; i < chapters.size(); ++i) {
    long long start = ms(chapters[i].at);
    long long end = ms(i + 1 < chapters.size() ? chapters[i + 1].at : total);
    // Of two chapters at the same millisecond the later one stays, and one at or after the end is
    // dropped.
    if (start >= end) continue;
    out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) + "\nEND=" + std::to_string(end) +
           "\ntitle=" + escape_chapter_title(chapters[i].title) + "\n";
  }
  return out;
}

namespace {

// This input has whitelists of its own, since input options hold for one -i only. It goes after
// the media inputs, whose numbers the graph uses.
void add_chapters_input(Command& cmd, const std::optional<fs::path>& chapters) {
  if (chapters)
    cmd.arg("-format_whitelist")
        .arg("ffmetadata")
        .arg("-protocol_whitelist")
        .arg("file")
        .arg("-f")
        .arg("ffmetadata")
        .arg("-i")
        .arg(chapters->native());
}

// The encoding's metadata pairs: the inputs' metadata dropped, or with chapters the chapters
// input's taken.
void add_metadata(Command& cmd, const std::optional<fs::path>& chapters, size_t chapters_input) {
  const std::string from = chapters ? std::to_string(chapters_input) : "-1";
  cmd.arg("-map_metadata").arg(from).arg("-map_chapters").arg(from);
}

void add_all(Command& cmd, const std::vector<std::string_view>& args) {
  for (std::string_view a : args) cmd.arg(std::string(a));
}

void add_graph_inputs(Command& cmd, const RenderLayout& l) {
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  // An input's position here is the k in the graph's "[k:v:0]". With -ss before -i ffmpeg seeks in
  // the input, and the stream's times then start from there.
  for (const RenderInput& in : l.inputs) {
    add_input_guards(cmd, picture_decoders(), in.file);
    cmd.arg("-ss").arg(six_decimals(in.seek)).arg("-i").arg(in.file.native());
  }
}

void add_graph_maps(Command& cmd, const RenderLayout& l, const fs::path& graph_script, GraphOption option) {
  cmd.arg(std::string(graph_option_flag(option))).arg(graph_script.native());
  if (l.shape.picture) cmd.arg("-map").arg("[v]");
  cmd.arg("-map").arg("[a]");
}

void add_output(Command& cmd, const fs::path& part) { cmd.arg("-progress").arg("pipe:1").arg("-y").arg(part.native()); }

}  // namespace

std::vector<std::string> render_args(const RenderLayout& l, const ClipEncoding& encoding,
                                     const std::optional<fs::path>& chapters, const fs::path& graph_script,
                                     GraphOption option, const fs::path& part) {
  Command cmd;
  add_graph_inputs(cmd, l);
  add_chapters_input(cmd, chapters);
  add_graph_maps(cmd, l, graph_script, option);
  add_metadata(cmd, chapters, l.inputs.size());
  if (l.shape.picture) add_all(cmd, picture_encode_args(encoding.quality, encoding.codec));
  add_all(cmd, sound_encode_args(encoding.codec, l.shape.picture));
  add_output(cmd, part);
  return std::move(cmd.args);
}

std::vector<RenderRun> render_runs(size_t count, size_t most) {
  most = std::max<size_t>(most, 1);
  // Rounded up, and the remainder goes to the first runs so that none is left tiny: 10 parts with
  // 4 at most give 3 runs, 0 to 4, 4 to 7 and 7 to 10, ends not included. No parts give no runs.
  const size_t runs = (count + most - 1) / most;
  std::vector<RenderRun> out;
  size_t first = 0;
  for (size_t r = 0; r < runs; ++r) {
    size_t size = count / runs + (r < count % runs ? 1 : 0);
    out.push_back({first, first + size});
    first += size;
  }
  return out;
}

RenderLayout run_layout(const RenderLayout& whole, RenderRun run) {
  RenderLayout l;
  l.parts.assign(whole.parts.begin() + std::ptrdiff_t(run.first), whole.parts.begin() + std::ptrdiff_t(run.end));
  // Grouped afresh, because part numbers count from the run's own start. The probe answers come
  // from the whole layout, which has an input for each file a run can name.
  l.inputs = group_inputs(l.parts, l.part_input, input_share_gap);
  if (l.inputs.size() > max_separate_inputs)
    l.inputs = group_inputs(l.parts, l.part_input, std::numeric_limits<double>::infinity());
  std::map<fs::path, const RenderInput*> probed;
  for (const RenderInput& in : whole.inputs) probed.emplace(in.file, &in);
  for (RenderInput& in : l.inputs) {
    const RenderInput& known = *probed.at(in.file);
    in.picture = known.picture;
    in.sound = known.sound;
  }
  // The whole edit's shape, not one worked out from this run: the join copies the pictures, so the
  // runs must match in size and rate.
  l.shape = whole.shape;
  for (const RenderPart& p : l.parts) l.total += p.length();
  return l;
}

// The picture gets its final encoding here, but the sound stays uncompressed; join_args encodes it
// once over the whole length, so no sound encoder starts or ends at a run's edge.
std::vector<std::string> run_args(const RenderLayout& l, const ClipEncoding& encoding, const fs::path& graph_script,
                                  GraphOption option, const fs::path& part) {
  Command cmd;
  add_graph_inputs(cmd, l);
  add_graph_maps(cmd, l, graph_script, option);
  add_metadata(cmd, std::nullopt, 0);
  if (l.shape.picture) add_all(cmd, picture_encode_args(encoding.quality, encoding.codec));
  // The movie's durations in microseconds: in the default milliseconds each join would move
  // the next run by up to one.
  cmd.arg("-c:a").arg("pcm_f32le").arg("-movie_timescale").arg("1000000").arg("-f").arg("mov");
  add_output(cmd, part);
  return std::move(cmd.args);
}

std::string run_list_text(const std::vector<fs::path>& runs) {
  std::string out = "ffconcat version 1.0\n";
  for (const fs::path& f : runs) {
    out += "file '";
    // Bare names are looked up beside the list file, so the runs and the list must share a folder.
    // A name a'b is written as 'a'\''b'.
    const std::string name = f.filename().native();
    for (char c : name) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    out += "'\n";
  }
  return out;
}

std::vector<std::string> join_args(const RenderShape& shape, const ClipEncoding& encoding, const fs::path& list,
                                   const std::optional<fs::path>& chapters, const fs::path& part) {
  Command cmd;
  cmd.arg("-hide_banner").arg("-nostdin").arg("-loglevel").arg("error");
  cmd.arg("-format_whitelist").arg("concat," + std::string(INPUT_FORMATS));
  cmd.arg("-codec_whitelist").arg(picture_decoders());
  // The runs' names begin with a dot, which the demuxer's safe mode refuses.
  cmd.arg("-protocol_whitelist").arg("file").arg("-f").arg("concat").arg("-safe").arg("0").arg("-i").arg(list.native());
  add_chapters_input(cmd, chapters);
  if (shape.picture) cmd.arg("-map").arg("0:v");
  cmd.arg("-map").arg("0:a");
  // Where a run's picture outlasts its sound the next run's sound starts later: silence fills
  // the gap, as the concat filter pads a part's shorter stream.
  cmd.arg("-af").arg("aresample=min_comp=0.0001:min_hard_comp=0.0001:first_pts=0");
  // The list is input 0, so the chapters are input 1.
  add_metadata(cmd, chapters, 1);
  if (shape.picture) {
    cmd.arg("-c:v").arg("copy");
    std::vector<std::string_view> picture = picture_encode_args(encoding.quality, encoding.codec);
    // A copied picture takes no encoder settings; of these pairs of option and value only the tag
    // is passed on, for the container being written.
    for (size_t i = 0; i + 1 < picture.size(); i += 2)
      if (picture[i] == "-tag:v") cmd.arg(std::string(picture[i])).arg(std::string(picture[i + 1]));
  }
  add_all(cmd, sound_encode_args(encoding.codec, shape.picture));
  add_output(cmd, part);
  return std::move(cmd.args);
}

std::string_view render_file_ext(ClipCodec codec, bool picture) {
  // Without a picture "mp4" gives way to "m4a", and "mov" to "wav".
  bool mp4 = !is_editing_codec(codec);
  return picture ? (mp4 ? "mp4" : "mov") : (mp4 ? "m4a" : "wav");
}

}  // namespace larkspool
