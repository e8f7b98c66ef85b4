/*
 * Picks the option that hands a filter graph file to ffmpeg, and corrects the pick from ffmpeg's
 * own error text. A run starts with the remembered form, or Slash, and both a success and a
 * refusal update the memory. That memory is one process-wide map behind a lock, keyed by ffmpeg's
 * path.
 */
#include "core/media/graph_option.h"

#include <sys/stat.h>

#include <map>

#include "core/guarded.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

// Size and modification time stand for the version of the ffmpeg file: if either differs from the
// file on disk, the entry no longer counts.
struct Known {
  off_t size = 0;
  timespec mtime{};
  GraphOption option = GraphOption::Slash;
};

Guarded<std::map<std::string, Known, std::less<>>>& known_options() {
  static auto* known = new Guarded<std::map<std::string, Known, std::less<>>>();  // callers may run at exit
  return *known;
}

std::optional<struct stat> stat_of(const fs::path& ffmpeg) {
  struct stat st;
  // stat follows symbolic links, so a link pointed at another ffmpeg shows that file's size and
  // time.
  if (::stat(ffmpeg.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

std::string_view graph_option_flag(GraphOption option) {
  return option == GraphOption::Slash ? "-/filter_complex" : "-filter_complex_script";
}

GraphOption graph_option_for(const fs::path& ffmpeg) {
  auto st = stat_of(ffmpeg);
  if (!st) return GraphOption::Slash;
  auto known = known_options().lock();
  auto at = known->find(ffmpeg.native());
  if (at == known->end() || at->second.size != st->st_size || at->second.mtime.tv_sec != st->st_mtim.tv_sec ||
      at->second.mtime.tv_nsec != st->st_mtim.tv_nsec)
    return GraphOption::Slash;
  return at->second.option;
}

void remember_graph_option(const fs::path& ffmpeg, GraphOption option) {
  auto st = stat_of(ffmpeg);
  if (!st) return;
  (*known_options().lock())[ffmpeg.native()] = Known{st->st_size, st->st_mtim, option};
}

std::optional<GraphOption> other_graph_option(std::string_view errors, GraphOption tried) {
  // The leading dash is dropped because ffmpeg names the option without it in this message.
  std::string refusal = "Unrecognized option '" + std::string(graph_option_flag(tried).substr(1)) + "'";
  if (errors.find(refusal) == errors.npos) return std::nullopt;
  return tried == GraphOption::Slash ? GraphOption::Script : GraphOption::Slash;
}

void run_graph_to_file(const fs::path& ffmpeg, const std::function<FileRun(GraphOption)>& make_run,
                       const fs::path& output, const CancelFlag& cancel, const std::function<void(double)>& progress,
                       std::chrono::nanoseconds limit, const Clock& clock) {
  GraphOption option = graph_option_for(ffmpeg);
  try {
    run_to_file(ffmpeg, make_run(option), output, cancel, progress, limit, clock);
    remember_graph_option(ffmpeg, option);
    return;
  } catch (const FfmpegFailed& e) {
    auto other = other_graph_option(e.errors, option);
    // Any other failure goes on unchanged: a second run with the other option would not cure it.
    if (!other) throw;
    option = *other;
    remember_graph_option(ffmpeg, option);  // the refusal settles it, whatever the next run does
  }
  // This run stands outside the try block, so a second refusal reaches the caller and there are at
  // most two runs. make_run is called anew because the arguments depend on the form, and the
  // second run gets the full limit again.
  run_to_file(ffmpeg, make_run(option), output, cancel, progress, limit, clock);
}

}  // namespace larkspool
