// An edit render of 60 one-second parts spread over a generated 10-minute 720p file: the
// program's render (probe, layout, graph and chapters files, ffmpeg with its progress read)
// against the very same ffmpeg command run directly, best of the runs; then the time to lay
// out and write the graph of a 2,000-part edit; with --long, edits of 1, 60, 500 and 2,000
// parts of one output length (200 s) rendered for real from a generated 10-minute 320x180
// file, the longer ones in runs, each against the same ffmpeg commands run directly (best of
// the runs) and beside the 60-part one; with --one-graph as well, each of them also through
// one graph, as all edits rendered before runs.
//   edit_render [--runs N] [--dir FOLDER] [--long [--one-graph]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/media/file_run.h"
#include "core/media/graph_option.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/media/render_file.h"
#include "core/media/render_graph.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

const Clock& timer = *system_clock();
const ClipEncoding h264{ClipCodec::H264, ClipQuality::Standard};
const std::vector<RenderChapter> bench_chapters = {{0, "Start"}, {30, "Middle"}};

double seconds_since(Clock::Mono start) { return std::chrono::duration<double>(timer.now() - start).count(); }

std::vector<RenderPart> spread_parts(const fs::path& file, int n, double every, double length) {
  std::vector<RenderPart> parts;
  for (int i = 0; i < n; ++i) parts.push_back({file, i * every, i * every + length});
  return parts;
}

// The program's way: everything the render does from its parts to the file in place.
double our_render(const fs::path& ffmpeg, const fs::path& out, std::vector<RenderPart> parts,
                  size_t max_parts = max_graph_parts) {
  auto start = timer.now();
  RenderLayout layout = lay_out_render(std::move(parts), [&](const fs::path& f) { return probe_media(ffmpeg, f); });
  int reports = 0;
  render_to_file(
      ffmpeg, layout, h264, bench_chapters, out, new_cancel_flag(), [&](double) { ++reports; }, std::chrono::hours(1),
      timer, max_parts);
  return seconds_since(start);
}

// The same command line, run and waited for, nothing read.
double direct_render(const fs::path& ffmpeg, const fs::path& source, const fs::path& out) {
  RenderLayout layout =
      lay_out_render(spread_parts(source, 60, 10, 1), [&](const fs::path& f) { return probe_media(ffmpeg, f); });
  fs::path graph = out.parent_path() / ".direct.graph", chapters = out.parent_path() / ".direct.chapters";
  write_file_atomic(graph, render_filter_graph(layout));
  write_file_atomic(chapters, chapters_text(bench_chapters, layout.total));
  Command cmd(ffmpeg);
  cmd.args = render_args(layout, h264, chapters, graph, graph_option_for(ffmpeg), out);
  cmd.stdout_mode = Stdio::Null;
  cmd.stderr_mode = Stdio::Null;
  auto start = timer.now();
  Child child = spawn(std::move(cmd));
  if (!child.wait().success()) throw std::runtime_error("ffmpeg failed");
  double took = seconds_since(start);
  remove_quietly(graph);
  remove_quietly(chapters);
  return took;
}

// Every ffmpeg command our render of `parts` runs (one graph, or the runs and their join),
// each run and waited for in turn with nothing read; the files they need written untimed.
double direct_commands(const fs::path& ffmpeg, const fs::path& out, std::vector<RenderPart> parts) {
  RenderLayout layout = lay_out_render(std::move(parts), [&](const fs::path& f) { return probe_media(ffmpeg, f); });
  const fs::path dir = out.parent_path(), chapters = dir / ".direct.chapters";
  write_file_atomic(chapters, chapters_text(bench_chapters, layout.total));
  const GraphOption option = graph_option_for(ffmpeg);
  std::vector<std::vector<std::string>> commands;
  std::vector<fs::path> files = {chapters};
  if (layout.parts.size() <= max_graph_parts) {
    fs::path graph = dir / ".direct.graph";
    write_file_atomic(graph, render_filter_graph(layout));
    files.push_back(graph);
    commands.push_back(render_args(layout, h264, chapters, graph, option, out));
  } else {
    std::vector<fs::path> runs;
    for (RenderRun r : render_runs(layout.parts.size(), max_graph_parts)) {
      RenderLayout piece = run_layout(layout, r);
      const std::string n = std::to_string(runs.size());
      fs::path graph = dir / (".direct." + n + ".graph"), run = dir / (".direct." + n + ".run");
      write_file_atomic(graph, render_filter_graph(piece));
      files.insert(files.end(), {graph, run});
      runs.push_back(run);
      commands.push_back(run_args(piece, h264, graph, option, run));
    }
    fs::path list = dir / ".direct.list";
    write_file_atomic(list, run_list_text(runs));
    files.push_back(list);
    commands.push_back(join_args(layout.shape, h264, list, chapters, out));
  }
  auto start = timer.now();
  for (std::vector<std::string>& args : commands) {
    Command cmd(ffmpeg);
    cmd.args = std::move(args);
    cmd.stdout_mode = Stdio::Null;
    cmd.stderr_mode = Stdio::Null;
    if (!spawn(std::move(cmd)).wait().success()) throw std::runtime_error("ffmpeg failed");
  }
  double took = seconds_since(start);
  for (const fs::path& f : files) remove_quietly(f);
  return took;
}

// The best of `runs` times of each, their order swapped every run so that neither always
// follows the other on a machine whose load drifts; ours first in the first run, as it learns
// which graph option this ffmpeg takes.
std::pair<double, double> best_of_pairs(int runs, const std::function<double()>& ours,
                                        const std::function<double()>& direct) {
  double a = 1e300, b = 1e300;
  for (int r = 0; r < runs; ++r) {
    if (r % 2 == 0) {
      a = std::min(a, ours());
      b = std::min(b, direct());
    } else {
      b = std::min(b, direct());
      a = std::min(a, ours());
    }
  }
  return {a, b};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool long_edit = false, long_ok = true, one_graph = false;
  fs::path dir = fs::temp_directory_path() / "larkspool-bench-render";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--long") long_edit = true;
    if (a == "--one-graph") one_graph = true;
    if (i + 1 >= argc) continue;
    if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir") dir = argv[++i];
  }
  auto ffmpeg = find_on_path("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "no ffmpeg on the PATH\n");
    return 1;
  }
  fs::create_directories(dir);
  fs::path source = dir / "ten-minutes-720p.mp4";
  if (!fs::exists(source)) {
    std::string gen = ffmpeg->string() +
                      " -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=600 -f lavfi -i "
                      "sine=duration=600 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac -shortest '" +
                      source.string() + "'";
    std::printf("generating %s\n", source.c_str());
    if (std::system(gen.c_str()) != 0) return 1;
  }

  auto [ours, direct] = best_of_pairs(
      runs, [&] { return our_render(*ffmpeg, dir / "ours.mp4", spread_parts(source, 60, 10, 1)); },
      [&] { return direct_render(*ffmpeg, source, dir / "direct.mp4"); });
  std::printf(
      "60-part render of a 10-minute 720p file: ours %.2f s, ffmpeg directly %.2f s, ratio %.3f (at most 1.03)\n", ours,
      direct, ours / direct);

  std::vector<RenderPart> many = spread_parts(source, 2000, 0.3, 0.25);
  MediaProbe probe = probe_media(*ffmpeg, source);
  double best = 1e300;
  size_t bytes = 0;
  for (int r = 0; r < 5; ++r) {
    auto start = timer.now();
    RenderLayout layout = lay_out_render(many, [&](const fs::path&) { return probe; });
    std::string graph = render_filter_graph(layout);
    bytes = graph.size();
    best = std::min(best, seconds_since(start));
  }
  std::printf("2,000-part graph: %.2f ms for %zu bytes (under 50 ms)\n", best * 1000, bytes);
  if (long_edit) {
    fs::path small = dir / "ten-minutes-180p.mp4";
    if (!fs::exists(small)) {
      std::string gen = ffmpeg->string() +
                        " -v error -y -f lavfi -i testsrc2=size=320x180:rate=30:duration=600 -f lavfi -i "
                        "sine=duration=600 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac -shortest '" +
                        small.string() + "'";
      if (std::system(gen.c_str()) != 0) return 1;
    }
    // One output length, 200 s, from parts spread over the whole file.
    std::printf("\nedits of 200 s from a 10-minute 320x180 file (%zu parts a graph, more in runs):\n", max_graph_parts);
    double sixty = 0;
    for (int n : {60, 1, 500, 2000}) {
      std::vector<RenderPart> parts = spread_parts(small, n, 600.0 / n, 200.0 / n);
      auto [took, bare] = best_of_pairs(
          runs, [&] { return our_render(*ffmpeg, dir / "long.mp4", parts); },
          [&] { return direct_commands(*ffmpeg, dir / "long-direct.mp4", parts); });
      MediaProbe made = probe_media(*ffmpeg, dir / "long.mp4");
      if (n == 60) sixty = took;
      std::printf(
          "%5d parts: ours %6.1f s, its ffmpeg commands directly %6.1f s, ratio %.3f; %.3f s long, %.2f x the "
          "60-part render",
          n, took, bare, took / bare, made.duration.value_or(0), took / sixty);
      if (one_graph && n > int(max_graph_parts)) {
        double whole = our_render(*ffmpeg, dir / "long.mp4", parts, parts.size());
        made = probe_media(*ffmpeg, dir / "long.mp4");
        std::printf("; one graph %.1f s, %.3f s long, %.2f x", whole, made.duration.value_or(0), whole / sixty);
      }
      std::printf("\n");
      std::fflush(stdout);
      if (n == 2000) long_ok = took < 3 * sixty;
    }
    std::printf("2,000 parts within 3 x the 60-part render: %s\n", long_ok ? "yes" : "no");
  }
  return ours / direct <= 1.03 && best < 0.05 && long_ok ? 0 : 2;
}
