// An edit render of 60 one-second parts spread over a generated 10-minute 720p file: the
// program's render (probe, layout, graph and chapters files, ffmpeg with its progress read
// and paced) against the very same ffmpeg command run directly, best of the runs; then the
// time to lay out and write the graph of a 2,000-part edit; with --long, that 2,000-part edit
// rendered for real from a generated 10-minute 320x180 file (minutes with ffmpeg 5.1, whose
// filter graph grows slower with every filter it holds).
//   edit_render [--runs N] [--dir FOLDER] [--long]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/media/file_run.h"
#include "core/media/graph_option.h"
#include "core/media/messages.h"
#include "core/media/probe.h"
#include "core/media/render_graph.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

const Clock& timer = *system_clock();
const ClipEncoding h264{ClipCodec::H264, ClipQuality::Standard};

double seconds_since(Clock::Mono start) { return std::chrono::duration<double>(timer.now() - start).count(); }

std::vector<RenderPart> spread_parts(const fs::path& file, int n, double every, double length) {
  std::vector<RenderPart> parts;
  for (int i = 0; i < n; ++i) parts.push_back({file, i * every, i * every + length});
  return parts;
}

// The program's way: everything the render does from its parts to the file in place.
double our_render(const fs::path& ffmpeg, const fs::path& source, const fs::path& out,
                  std::vector<RenderPart> parts) {
  auto start = timer.now();
  RenderLayout layout = lay_out_render(std::move(parts), [&](const fs::path& f) { return probe_media(ffmpeg, f); });
  fs::path graph = out.parent_path() / ".bench.graph", chapters = out.parent_path() / ".bench.chapters";
  write_file_atomic(graph, render_filter_graph(layout));
  write_file_atomic(chapters, chapters_text({{0, "Start"}, {30, "Middle"}}, layout.total));
  fs::path part = out.parent_path() / ".bench.part";
  auto run = [&](GraphOption option) {
    return FileRun{render_args(layout, h264, chapters, graph, option, part), part, layout.total,
                   media_texts::render_what, media_texts::render_timed_out};
  };
  int reports = 0;
  run_graph_to_file(ffmpeg, run, out, new_cancel_flag(), [&](double) { ++reports; }, std::chrono::hours(1), timer);
  remove_quietly(graph);
  remove_quietly(chapters);
  return seconds_since(start);
}

// The same command line, run and waited for, nothing read.
double direct_render(const fs::path& ffmpeg, const fs::path& source, const fs::path& out) {
  RenderLayout layout = lay_out_render(spread_parts(source, 60, 10, 1),
                                       [&](const fs::path& f) { return probe_media(ffmpeg, f); });
  fs::path graph = out.parent_path() / ".direct.graph", chapters = out.parent_path() / ".direct.chapters";
  write_file_atomic(graph, render_filter_graph(layout));
  write_file_atomic(chapters, chapters_text({{0, "Start"}, {30, "Middle"}}, layout.total));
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

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool long_edit = false;
  fs::path dir = fs::temp_directory_path() / "larkspool-bench-render";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--long") long_edit = true;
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

  double ours = 1e300, direct = 1e300;
  for (int r = 0; r < runs; ++r) {
    // Alternated, so that a busy moment of the machine falls on both alike; ours first, as it
    // learns which graph option this ffmpeg takes.
    ours = std::min(ours, our_render(*ffmpeg, source, dir / "ours.mp4", spread_parts(source, 60, 10, 1)));
    direct = std::min(direct, direct_render(*ffmpeg, source, dir / "direct.mp4"));
  }
  std::printf("60-part render of a 10-minute 720p file: ours %.2f s, ffmpeg directly %.2f s, ratio %.3f (at most 1.05)\n",
              ours, direct, ours / direct);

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
    double took = our_render(*ffmpeg, small, dir / "long.mp4", spread_parts(small, 2000, 0.3, 0.1));
    MediaProbe made = probe_media(*ffmpeg, dir / "long.mp4");
    std::printf("2,000-part render of 0.1 s parts: %.1f s, %.2f s long (200 s wanted)\n", took, made.duration.value_or(0));
  }
  return ours / direct <= 1.05 && best < 0.05 ? 0 : 2;
}
