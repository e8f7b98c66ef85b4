/*
 * Runs yt-dlp as a child process and turns its output into progress, an error or the path of the
 * finished file. ytdlp_download_command builds arguments that make yt-dlp print marked lines; two
 * reader threads pass stdout and stderr into one channel, and run_once hands each line to RunLines
 * on the calling thread. Unmarked lines are kept to classify a failed exit. ytdlp_download wraps
 * this and repeats the run once, with fresh link details, after a site refusal.
 */
#include "core/sites/download.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "core/channel.h"
#include "core/error.h"
#include "core/media/probe.h"
#include "core/process/line_reader.h"
#include "core/sites/child_guard.h"
#include "core/sites/download_files.h"
#include "core/sites/kept_lines.h"
#include "core/sites/lookup.h"
#include "core/sites/playable.h"
#include "core/sites/text_scan.h"
#include "core/sites/ytdlp_errors.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

constexpr std::string_view rate_marker = "[larkspool-rate]";
// The closing bracket keeps this from being a prefix of the other two markers, so the order in
// which they are tested does not matter.
constexpr std::string_view progress_marker = "[larkspool]";
constexpr std::string_view file_marker = "[larkspool-file]";

// yt-dlp's output template: "%" in our own path is a literal, not a field.
std::string output_template(const fs::path& base) {
  // A base of "/a/50% off" becomes "/a/50%% off.%(ext)s"; yt-dlp fills in the extension.
  std::string out;
  for (char c : base.string()) {
    out += c;
    if (c == '%') out += '%';
  }
  return out + ".%(ext)s";
}

// The reader threads of a run: joined when it ends normally; after a cancel or a failure they
// are left to end by themselves, once the killed group's pipes close.
struct LineReaders {
  std::vector<std::thread> threads;
  void join() {
    for (auto& t : threads) t.join();
  }
  // Destroying a thread that is still joinable would terminate the program. After join() none is,
  // and this does nothing.
  ~LineReaders() {
    for (auto& t : threads)
      if (t.joinable()) t.detach();
  }
};

// What one run learns from its output lines.
class RunLines {
public:
  // Keeps references to both arguments and a pointer into request.kind, so they must outlive this
  // object. The pointer is null unless a time range is downloaded.
  RunLines(const YtDlpDownload& request, const DownloadProgress& progress)
      : request_(request), progress_(progress), sections_(std::get_if<Sections>(&request.kind)) {}

  void handle(std::string line) {
    std::string_view text = line;
    if (text.starts_with(rate_marker)) {
      auto rate = parse_double(trim_ascii_space(text.substr(rate_marker.size())));
      polling_ = sections_ && rate && *rate > 0;
      // The rate is in kilobits per second, and 1000 / 8 = 125 bytes. A rate of 2000 over 30
      // seconds expects 2000 * 125 * 30 = 7,500,000 bytes.
      if (polling_) expected_bytes_ = *rate * 125 * (sections_->end - sections_->start);
    } else if (text.starts_with(progress_marker)) {
      if (auto f = read_progress_line(text.substr(progress_marker.size()))) progress_(*f);
    } else if (text.starts_with(file_marker)) {
      fs::path file(std::string(trim_ascii_space(text.substr(file_marker.size()))));
      std::error_code ec;
      // Only a regular file directly in the output folder is accepted. Any other path is ignored,
      // and produced_file then searches by the output base.
      if (file.parent_path() == request_.output_base.parent_path() && fs::is_regular_file(file, ec)) file_ = file;
    } else {
      kept_.add(std::move(line));
    }
  }

  // While the chosen format's bit rate is known: how much of the range the part files hold.
  void report_part_files() const {
    if (!polling_) return;
    uint64_t sum = 0;
    for (const PartFile& part : part_files_of(request_.output_base)) sum += part.size;
    if (sum == 0) return;
    // The expected size is an estimate, so the share is held at 0.98: 8,000,000 bytes of an
    // expected 7,500,000 would otherwise show more than the whole.
    progress_(std::min(double(sum) / expected_bytes_, 0.98));
  }

  // A successful exit is not enough: without a reported or found file the run still fails.
  fs::path produced_file() const {
    if (file_) return *file_;
    if (auto found = finished_download_file(request_.output_base)) return *found;
    throw Error("yt-dlp finished without producing a file");
  }

  std::string other_lines() const { return kept_.joined(); }

private:
  const YtDlpDownload& request_;
  const DownloadProgress& progress_;
  const Sections* sections_;
  KeptLines kept_;
  std::optional<fs::path> file_;
  double expected_bytes_ = 0;
  bool polling_ = false;
};

fs::path run_once(const YtDlpDownload& request, const CancelFlag& cancel, const DownloadProgress& progress,
                  const Clock& clock) {
  Child child = with_context("start yt-dlp", [&] { return spawn(ytdlp_download_command(request)); });
  auto [sender, receiver] = channel<std::string>();
  LineReaders readers;
  StopChildOnExit stop{child, clock};
  readers.threads.push_back(start_pipe_line_reader(child.take_stdout(), sender, "yt-dlp-out"));
  // The last sender is moved, not copied, so this function keeps none and the channel closes once
  // both readers are done. A copy left here would keep the loop below waiting for ever.
  readers.threads.push_back(start_pipe_line_reader(child.take_stderr(), std::move(sender), "yt-dlp-err"));

  RunLines lines(request, progress);
  for (;;) {
    bool timed_out = false;
    std::optional<std::string> line = receiver.recv_for(cancel_poll_interval, &timed_out);
    // Checked on every wake, before the line is used. The timed receive lets a cancel be noticed
    // even while yt-dlp prints nothing.
    if (is_set(cancel)) {
      kill_child_group(child, clock);
      throw canceled_error();
    }
    // Runs on timeouts too, so a range download shows progress without any output line.
    lines.report_part_files();
    if (line) {
      if (!line->empty()) lines.handle(std::move(*line));
    } else if (!timed_out) {
      break;  // both pipes closed and every line handled
    }
  }
  readers.join();
  // Closed pipes do not prove that the process has ended, so this wait can be canceled as well.
  ExitStatus status = child.wait_or_cancel(cancel, cancel_poll_interval, clock);
  if (!status.success()) throw Error(classify_ytdlp_error(lines.other_lines()));
  return lines.produced_file();
}

void add_args(Command& cmd, std::initializer_list<std::string> args) {
  for (const std::string& a : args) cmd.arg(a);
}

}  // namespace

// All options go into one argument: seek_zero and matroska give "--downloader-args" and
// "ffmpeg_o:-ss 0 -f matroska". With none set the list is empty, so no flag is passed without
// options.
std::vector<std::string> ytdlp_ffmpeg_output_args(bool seek_zero, bool matroska, bool no_video) {
  std::vector<std::string> options;
  if (seek_zero) options.push_back("-ss 0");
  if (matroska) options.push_back("-f matroska");
  if (no_video) options.push_back("-vn");
  if (options.empty()) return {};
  std::string joined = "ffmpeg_o:";
  for (size_t i = 0; i < options.size(); ++i) joined += (i ? " " : "") + options[i];
  return {"--downloader-args", joined};
}

// Limits ffmpeg's postprocessing to local files and to the listed formats and decoders. It is one
// string, because yt-dlp takes everything after the colon as arguments for ffmpeg's input.
std::string ytdlp_input_guard_args() {
  return "ffmpeg_i:-format_whitelist " + std::string(INPUT_FORMATS) + " -codec_whitelist " +
         std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS) + " -protocol_whitelist file";
}

Command ytdlp_download_command(const YtDlpDownload& request) {
  Command cmd = ytdlp_site_args(request.tool);
  add_args(cmd, {"--load-info-json", request.info_file.string()});
  if (std::holds_alternative<AudioOnly>(request.kind)) {
    // No ffmpeg location is given for this kind; fixups, which would run ffmpeg, are turned off.
    add_args(cmd, {"-f", audio_only_format(), "--fixup", "never", "--downloader", "m3u8:native"});
  } else if (const auto* f = std::get_if<Format>(&request.kind)) {
    add_args(cmd, {"-f", f->selector, "--merge-output-format", "mp4", "--remux-video", "flv>mp4/mov>mp4",
                   "--downloader", "m3u8:native", "--postprocessor-args", ytdlp_input_guard_args(), "--ffmpeg-location",
                   f->ffmpeg.string()});
  } else {
    const auto& s = std::get<Sections>(request.kind);
    // The star makes yt-dlp read a time range instead of a chapter pattern. Here ffmpeg itself
    // reads from the network, so its whitelists admit https, tls, tcp and hls, unlike those for
    // postprocessing.
    add_args(cmd, {"-f", s.selector, "--merge-output-format", "mp4", "--download-sections",
                   "*" + three_decimals(s.start) + "-" + three_decimals(s.end), "--downloader-args",
                   "ffmpeg_i:-protocol_whitelist https,tls,tcp -format_whitelist " + std::string(INPUT_FORMATS) +
                       ",hls -codec_whitelist " + std::string(AUDIO_DECODERS) + "," + std::string(VIDEO_DECODERS)});
    for (std::string& a : ytdlp_ffmpeg_output_args(s.start > 0 && s.matroska, s.matroska, s.no_video))
      cmd.arg(std::move(a));
    add_args(cmd, {"--postprocessor-args", ytdlp_input_guard_args(), "--ffmpeg-location", s.ffmpeg.string(), "--print",
                   std::string("before_dl:") + std::string(rate_marker) + "%(tbr)s"});
  }
  // --print silences yt-dlp, so --progress is needed to keep the progress lines, and --newline
  // ends each one for the line readers. The five template fields must stay in the order
  // read_progress_line expects.
  add_args(cmd,
           {"-N", "8", "--no-mtime", "--newline", "--progress", "--progress-template",
            std::string("download:") + std::string(progress_marker) +
                " %(progress.downloaded_bytes)s %(progress.total_bytes)s"
                " %(progress.total_bytes_estimate)s %(progress.fragment_index)s"
                " %(progress.fragment_count)s",
            "--max-filesize", "40G", "--print", std::string("after_move:") + std::string(file_marker) + "%(filepath)s",
            "-o", output_template(request.output_base)});
  cmd.stdin_mode = Stdio::Null;
  cmd.stdout_mode = Stdio::Pipe;
  cmd.stderr_mode = Stdio::Pipe;
  return cmd;
}

std::optional<double> read_progress_line(std::string_view text) {
  // A token that is no number still takes its place, so the fields keep their positions.
  std::vector<std::optional<double>> n;
  for (std::string_view token : split_at_white_space(text)) n.push_back(parse_double(token));
  if (n.empty()) return std::nullopt;
  auto positive = [&](size_t i) { return i < n.size() && n[i] && *n[i] > 0; };
  // Bytes come first, with the exact total preferred to the estimate: 500 downloaded, no total and
  // an estimate of 2000 give 0.25. Without usable bytes, fragments 3 of 12 give the same.
  if (positive(0) && (positive(1) || positive(2))) return std::min(*n[0] / (positive(1) ? *n[1] : *n[2]), 1.0);
  if (n.size() < 5) return std::nullopt;
  if (positive(3) && positive(4)) return std::min(*n[3] / *n[4], 1.0);
  return std::nullopt;
}

fs::path ytdlp_download(const YtDlpDownload& request, const CancelFlag& cancel, const DownloadProgress& progress,
                        const HttpClient& http, const Clock& clock) {
  try {
    return run_once(request, cancel, progress, clock);
  } catch (const std::exception& e) {
    if (!is_site_refusal(e)) throw;
  }
  // The site refused what the link details promised: fresh details, then one more run.
  lookup_link(request.tool, request.link, request.info_file, cancel, http, clock);
  // Outside the try, so a second refusal reaches the caller instead of starting another round.
  return run_once(request, cancel, progress, clock);
}

}  // namespace larkspool
