/*
 * Runs yt-dlp to fetch a live-chat replay and feeds the growing file to LiveChatParser, which
 * writes to the store. One loop does both jobs: it collects yt-dlp's error lines from a reader
 * thread and, between them, reads whatever the file has gained. The closing of the error pipe
 * marks the end of the run; only then are the exit status and the rest of the file read.
 */
#include "core/chat/youtube_chat.h"
#include "core/files.h"

#include <thread>

#include "core/channel.h"
#include "core/chat/live_chat_parser.h"
#include "core/media/live_chat.h"
#include "core/process/line_reader.h"
#include "core/sites/child_guard.h"
#include "core/sites/kept_lines.h"
#include "core/sites/messages.h"
#include "core/sites/ytdlp_errors.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

// yt-dlp's output template: "%" in our own path is a literal, not a field.
std::string template_text(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The reader of yt-dlp's standard error: joined once the pipe has closed, else left to end
// by itself when the killed group's pipe closes.
struct ErrorLineReader {
  std::thread thread;
  // Destroying a joinable std::thread ends the program, so on an early exit the thread is
  // detached.
  ~ErrorLineReader() {
    if (thread.joinable()) thread.detach();
  }
};

}  // namespace

fs::path youtube_chat_template(const fs::path& work_folder, int64_t vod_id) {
  return work_folder / ("chat-" + std::to_string(vod_id));
}

Command youtube_chat_command(const YtDlpTool& tool, const fs::path& output_template, const std::string& link) {
  Command cmd = ytdlp_common_args(tool);
  for (const char* a : {"--use-extractors", "default,-generic", "--skip-download", "--write-subs", "--sub-langs",
                        "live_chat", "--no-playlist", "--no-warnings", "-o"})
    cmd.arg(a);
  // "--" ends the options, so a link that begins with "-" is still taken as a link.
  cmd.arg(template_text(output_template)).arg("--").arg(link);
  cmd.stdin_mode = Stdio::Null;
  cmd.stdout_mode = Stdio::Null;
  cmd.stderr_mode = Stdio::Pipe;
  return cmd;
}

ChatOutcome download_youtube_chat(const ChatNet& net, const Vod& vod, const std::optional<YtDlpTool>& tool,
                                  const fs::path& work_folder, const CancelFlag& cancel, ChatStore& store,
                                  const ChatProgress& progress) {
  if (!tool) throw Error(std::string(sites_texts::downloader_missing));
  std::error_code ec;
  fs::create_directories(work_folder, ec);
  if (ec) throw os_error(ec.value(), "create " + work_folder.string());
  const fs::path output = youtube_chat_template(work_folder, vod.id);
  const fs::path finished = output.string() + ".live_chat.json";
  const fs::path unfinished = finished.string() + ".part";
  // Files left by an earlier run would otherwise be read as this run's replay.
  remove_quietly(finished);
  remove_quietly(unfinished);
  RemoveAtScopeEnd remove_finished{finished}, remove_unfinished{unfinished};

  // The old chat goes with the first new batch, or at the end when the replay is empty.
  store.replace_all = true;
  LiveChatParser parser(store, *net.clock, vod.duration, progress);
  LiveChatFiles files{unfinished, finished, [&](const std::string& line) { parser.parse_line(line); }};
  LiveChatReader reader;

  Child child = with_context("start yt-dlp", [&] { return spawn(youtube_chat_command(*tool, output, vod.url)); });
  auto [sender, lines] = channel<std::string>();
  ErrorLineReader error_reader;
  // Declared after error_reader and the file removers, so it is destroyed first: the child is
  // stopped before the reader is let go and the files are deleted.
  StopChildOnExit stop{child, *net.clock};
  error_reader.thread = start_pipe_line_reader(child.take_stderr(), std::move(sender), "yt-dlp-err");

  KeptLines kept;
  for (;;) {
    bool timed_out = false;
    // The timeout keeps cancellation and file reading going while yt-dlp prints nothing.
    std::optional<std::string> line = lines.recv_for(cancel_poll_interval, &timed_out);
    if (line) {
      kept.add(std::move(*line));
    } else if (!timed_out) {
      // No line and no timeout means the sender is gone: the pipe has closed and the thread is
      // ending, so the join is short.
      error_reader.thread.join();
      ExitStatus status = child.wait();
      if (!status.success()) throw Error(classify_ytdlp_error(kept.joined()));
      // Comes after the exit, when the file can't grow any more, so this last read gets the tail.
      read_live_chat_lines(files, reader, true);
      break;
    }
    if (is_set(cancel)) {
      kill_child_group(child, *net.clock);
      throw canceled_error();
    }
    read_live_chat_lines(files, reader, false);
  }
  // No replay file was ever opened, so there is nothing to flush.
  if (!reader.file) return ChatOutcome::None;
  parser.flush();
  return ChatOutcome::Done;
}

}  // namespace larkspool
