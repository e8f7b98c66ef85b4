/*
 * Runs yt-dlp once for a link and returns its parsed answer together with the printed text. Both
 * output pipes are read while the child runs, so a full pipe cannot block it, and the exit status
 * is judged before the answer's size and content.
 */
#include "core/sites/ytdlp_json.h"

#include "core/error.h"
#include "core/process/line_reader.h"
#include "core/sites/child_guard.h"
#include "core/sites/ytdlp_errors.h"
#include "core/text.h"

namespace larkspool {

YtDlpJson run_ytdlp_json(Command command, std::string_view link, const CancelFlag& cancel, const Clock& clock,
                         size_t cap) {
  // After "--" the link is taken as an address even if it starts with a dash.
  command.arg("-J").arg("--no-playlist").arg("--no-warnings").arg("--").arg(std::string(link));
  command.stdin_mode = Stdio::Null;
  command.stdout_mode = Stdio::Pipe;
  command.stderr_mode = Stdio::Pipe;
  Child child = with_context("run yt-dlp", [&] { return spawn(std::move(command)); });
  // Declared before `stop`, so they are destroyed after it, which the order described below
  // depends on.
  OutputReader out, err;
  // Leaving early (a reader that cannot start, a cancel) kills the group before the readers
  // are joined, so their pipes close.
  StopChildOnExit stop{child, clock};
  // The one byte beyond the cap lets an answer that is too large be told from one that just fits.
  out = spawn_stderr_reader(child.take_stdout(), cap + 1, "yt-dlp-out");
  err = spawn_stderr_reader(child.take_stderr(), output_reader_keep, "yt-dlp-err");
  ExitStatus status = child.wait_or_cancel(cancel, cancel_poll_interval, clock);
  YtDlpJson answer;
  answer.output = out.join();
  std::string errors = err.join();
  if (!status.success()) throw Error(classify_ytdlp_error(utf8_lossy(errors)));
  if (out.cut() || answer.output.size() > cap) throw Error("yt-dlp's answer is larger than expected");
  answer.value = with_context("parse yt-dlp output", [&] { return parse_json(answer.output).root; });
  return answer;
}

}  // namespace larkspool
