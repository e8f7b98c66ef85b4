#pragma once
// An edit render as ffmpeg sees it, built purely from the stretches it plays: the inputs, the
// output's shape, the filter graph, the chapters file and the command line. What holds:
// - one ffmpeg input serves up to max_shared_parts stretches of a file, each following the
//   input's last one closely and in file order, so a long edit of one VOD opens that file a
//   few dozen times, not once per stretch, and never makes ffmpeg hold decoded frames back
//   for a later stretch;
// - every stretch is trimmed exactly in the graph after a fast seek to at most 1 s before it;
// - an input is brought to the output's size and sound format once, before it is split, so a
//   long edit does not set up a scaler and a resampler per stretch;
// - the graph travels as a file, so its size is never bound by the argument limit;
// - an edit of more than max_graph_parts stretches renders in runs of consecutive stretches,
//   each run's picture encoded as the output's and its sound kept as float PCM, and the runs
//   are joined by the concat demuxer with the picture copied and the sound encoded once:
//   ffmpeg's work per frame grows with the filters its graph holds, so one graph of
//   thousands of stretches is slower per frame the longer the edit. A join gives the same
//   timeline as the concat filter: each run's file lasts its longest stream, its durations
//   kept to the microsecond, and the sound's gaps at the joins are filled with silence.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_encoding.h"
#include "core/media/graph_option.h"
#include "core/media/probe.h"

namespace larkspool {

// One stretch of the output in play order: [start, end) seconds of a file, or, without a
// file, silence (and black) of end - start seconds.
struct RenderPart {
  std::optional<std::filesystem::path> file;
  double start = 0, end = 0;
  double length() const { return end - start; }
};

// One ffmpeg input: a file read from `seek` seconds, feeding the listed parts (in play order).
struct RenderInput {
  std::filesystem::path file;
  double seek = 0;
  std::vector<size_t> parts;
  bool picture = false, sound = false;
};

struct RenderShape {
  bool picture = false;
  uint32_t width = 2, height = 2;
  double rate = 30;
};

struct RenderLayout {
  std::vector<RenderPart> parts;
  std::vector<RenderInput> inputs;
  std::vector<size_t> part_input;  // per part its input, or no_input for silence
  RenderShape shape;
  double total = 0;  // seconds, the sum of the parts' lengths
};
inline constexpr size_t no_input = std::numeric_limits<size_t>::max();

struct RenderChapter {
  double at = 0;  // seconds on the output
  std::string title;
};

// How far after an input's last stretch a later one of the same file may start and still
// share it (decoding through the gap costs less than another open decoder), how many
// stretches one input feeds (every frame visits each of its branches, so a wide split is
// slow), and how many inputs a render may have before every gap is shared.
inline constexpr double input_share_gap = 10.0;
inline constexpr size_t max_shared_parts = 50;
inline constexpr size_t max_separate_inputs = 200;

// The inputs and shape for the parts. `probe` is asked once per distinct file, in part order;
// what it throws ends the layout. Throws "A piece has to end after it starts (a to b)." for
// a part that does not end after it starts.
RenderLayout lay_out_render(std::vector<RenderPart> parts,
                            const std::function<MediaProbe(const std::filesystem::path&)>& probe);

// The filter graph text, ending in "[v][a]" (or "[a]" without a picture).
std::string render_filter_graph(const RenderLayout& layout);

// The ffmetadata text of the chapters on an output of `total` seconds.
std::string chapters_text(const std::vector<RenderChapter>& chapters, double total);
// A title as ffmetadata reads it back unchanged.
std::string escape_chapter_title(std::string_view title);

// ffmpeg's arguments after its program name: the inputs, the chapters input when given, the
// graph file in the form `option`, the maps and the encoding, progress on standard output,
// then `part`.
std::vector<std::string> render_args(const RenderLayout& layout, const ClipEncoding& encoding,
                                     const std::optional<std::filesystem::path>& chapters,
                                     const std::filesystem::path& graph_script, GraphOption option,
                                     const std::filesystem::path& part);

// How many stretches one graph renders; a longer edit renders in runs of at most as many.
inline constexpr size_t max_graph_parts = 100;

// Parts [first, end) of an edit.
struct RenderRun {
  size_t first = 0, end = 0;
  bool operator==(const RenderRun&) const = default;
};

// `count` parts cut into the fewest runs of at most `most` (at least 1) consecutive parts,
// the runs' sizes within one of each other.
std::vector<RenderRun> render_runs(size_t count, size_t most);

// The layout of one run of `whole`: its parts with inputs of their own, the whole's shape (a
// run of holes alone still has the picture) and the probes' answers the whole had.
RenderLayout run_layout(const RenderLayout& whole, RenderRun run);

// A run's arguments: as render_args without chapters, with the picture's encoding, the sound
// as float PCM and a QuickTime file that keeps its durations in microseconds.
std::vector<std::string> run_args(const RenderLayout& run, const ClipEncoding& encoding,
                                  const std::filesystem::path& graph_script, GraphOption option,
                                  const std::filesystem::path& part);

// The concat demuxer's list of the runs' files, each named by its file name: the list lies
// beside them.
std::string run_list_text(const std::vector<std::filesystem::path>& runs);

// The join's arguments: the list through the concat demuxer, the chapters input when given,
// the picture copied and its tag kept, the sound encoded with its gaps filled, the encoding's
// metadata pairs as in render_args, progress on standard output, then `part`.
std::vector<std::string> join_args(const RenderShape& shape, const ClipEncoding& encoding,
                                   const std::filesystem::path& list,
                                   const std::optional<std::filesystem::path>& chapters,
                                   const std::filesystem::path& part);

// The output's extension: mp4 / m4a for H.264 and H.265, mov / wav for the others.
std::string_view render_file_ext(ClipCodec codec, bool picture);

}  // namespace larkspool
