/*
 * Makes an edit's output file by running ffmpeg once over the whole layout, or in several runs
 * that are then joined. The render_graph functions supply the texts and argument lists,
 * run_graph_to_file and run_to_file carry out the runs, and a WorkFiles object collects the side
 * files to delete. In the split case each run ends before the next begins, and the join reads
 * their files in that order.
 */
#include "core/media/render_file.h"

#include "core/files.h"
#include "core/media/file_run.h"
#include "core/media/graph_option.h"
#include "core/media/messages.h"
#include "core/random.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

// The runs' share of the progress; the join, which copies the picture, takes the rest.
constexpr double runs_share = 0.9;

// The render's own files beside the output, gone at the end whatever happens.
struct WorkFiles {
  std::vector<fs::path> files;
  // A name is added before its file is written, so a write that throws partway still leaves it to
  // the destructor.
  fs::path add(fs::path f) {
    files.push_back(f);
    return f;
  }
  ~WorkFiles() {
    for (const fs::path& f : files) remove_quietly(f);
  }
};

FileRun render_run(std::vector<std::string> args, const fs::path& part, double length) {
  return FileRun{std::move(args), part, length, media_texts::render_what, media_texts::render_timed_out};
}

}  // namespace

void render_to_file(const fs::path& ffmpeg, const RenderLayout& layout, const ClipEncoding& encoding,
                    const std::vector<RenderChapter>& chapters, const fs::path& output, const CancelFlag& cancel,
                    const std::function<void(double)>& progress, std::chrono::nanoseconds limit, const Clock& clock,
                    size_t max_parts) {
  // Names of this render's own, which an ffmpeg left by an earlier one never writes into.
  const std::string token = random_token();
  WorkFiles work;
  std::optional<fs::path> chapters_file;
  if (!chapters.empty()) {
    chapters_file = work.add(render_work_file(output, token, ".chapters"));
    write_file_atomic(*chapters_file, chapters_text(chapters, layout.total));
  }
  const fs::path part = render_work_file(output, token, ".part");

  if (layout.parts.size() <= max_parts) {
    const fs::path graph = work.add(render_work_file(output, token, ".graph"));
    write_file_atomic(graph, render_filter_graph(layout));
    // The arguments depend on the graph option, so run_graph_to_file gets a builder and not a
    // finished list.
    auto run = [&](GraphOption option) {
      return render_run(render_args(layout, encoding, chapters_file, graph, option, part), part, layout.total);
    };
    run_graph_to_file(ffmpeg, run, output, cancel, progress, limit, clock);
    return;
  }

  std::vector<fs::path> runs;
  double done = 0;  // seconds of output in the runs made
  // Each run and the join get the whole `limit` anew; it isn't shared out among them.
  for (RenderRun r : render_runs(layout.parts.size(), max_parts)) {
    check_canceled(cancel);
    const RenderLayout piece = run_layout(layout, r);
    const std::string run_token = random_token();
    const fs::path graph = work.add(render_work_file(output, run_token, ".graph"));
    write_file_atomic(graph, render_filter_graph(piece));
    const fs::path run_part = render_work_file(output, run_token, ".part");
    const fs::path file = work.add(render_work_file(output, run_token, ".run"));
    auto run = [&](GraphOption option) {
      return render_run(run_args(piece, encoding, graph, option, run_part), run_part, piece.total);
    };
    // Halfway through a 20 s run, with 40 s already made of 100 s in all, this reports 0.9 * 50 /
    // 100 = 0.45.
    auto fraction = [&](double f) { progress(runs_share * (done + f * piece.total) / layout.total); };
    run_graph_to_file(ffmpeg, run, file, cancel, fraction, limit, clock);
    // The graph is of no use once its run is over, so graphs don't pile up during a long render.
    remove_quietly(graph);
    runs.push_back(file);
    done += piece.total;
  }
  check_canceled(cancel);
  const fs::path list = work.add(render_work_file(output, token, ".list"));
  write_file_atomic(list, run_list_text(runs));
  // Halfway through, the join reports 0.9 + 0.1 * 0.5 = 0.95. The end is given as a plain 1, free
  // of rounding.
  run_to_file(
      ffmpeg, render_run(join_args(layout.shape, encoding, list, chapters_file, part), part, layout.total), output,
      cancel, [&](double f) { progress(f < 1 ? runs_share + (1 - runs_share) * f : 1.0); }, limit, clock);
}

}  // namespace larkspool
