/*
 * Runs the worker over what is left of a stretch and stores its words while it works. A reader
 * thread passes output lines through a channel to the loop in `run_worker`, which moves their
 * times onto the VOD's timeline, groups the words and stores the segments that have closed.
 * `range_start` marks how far old segments have been replaced and moves forward with the lines.
 * When the output closes, the exit status decides whether the words still pending are stored as
 * the end of the stretch or the run fails.
 */
#include "core/pipeline/run_worker.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/channel.h"
#include "core/files.h"
#include "core/json.h"
#include "core/pipeline/messages.h"
#include "core/pipeline/stretches.h"
#include "core/pipeline/word_segments.h"
#include "core/process/line_reader.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace larkspool {

namespace texts = pipeline_texts;

namespace {

struct WorkerLine {
  std::optional<double> end;
  std::vector<Word> words;
};

WorkerLine read_worker_line(std::string_view text) {
  try {
    JsonDoc doc = parse_json(text);
    JsonReader r(&doc);
    if (!doc.root.is_object()) r.invalid_type(doc.root, "struct WorkerLine");
    WorkerLine line;
    // A line without `end` is no error here; the loop in `run_worker` skips it along with its
    // words.
    auto end = doc.root.find("end");
    line.end = r.opt_f64(end == doc.root.end() ? nullptr : &*end);
    auto words = doc.root.find("words");
    if (words != doc.root.end() && !words->is_null()) {
      for (const Json& w : r.array(*words)) {
        StructReader word(r, w, "Word", {"start", "end", "text"});
        line.words.push_back(
            {r.string(word.require("text")), r.f64(word.require("start")), r.f64(word.require("end"))});
      }
    }
    return line;
  } catch (Error& e) {
    throw std::move(e.context(std::string(texts::unreadable_output)));
  }
}

std::string exit_status_text(const ExitStatus& s) {
  if (s.signal == 0) return "exit status: " + std::to_string(s.code);
  // The abbreviation is null for a number that names no signal, and then the number stands alone.
  // Signal 9 gives "signal: 9 (SIGKILL)".
  const char* name = sigabbrev_np(s.signal);
  return "signal: " + std::to_string(s.signal) + (name ? std::string(" (SIG") + name + ")" : "");
}

// The line reader ends by itself once the worker's output closes; a run that ends by a kill
// does not wait for it.
struct LineReaderThread {
  std::thread thread;
  // Destroying a thread that is still joinable ends the program, so every way out by an exception
  // before the join needs this detach.
  ~LineReaderThread() {
    if (thread.joinable()) thread.detach();
  }
};

}  // namespace

int64_t run_worker(Library& lib, const StretchRun& run, const WorkerOptions& options, const Clock& clock) {
  auto found = load_stretch(lib, run.stretch_id);
  if (!found) throw Error(std::string(texts::request_gone));
  const Stretch s = std::move(*found);
  // A stretch from 100 that has reached 130 resumes at 130; a `reached` at or before the start
  // counts as none.
  const double from = s.reached && *s.reached > s.start ? *s.reached : s.start;
  std::optional<double> length;
  if (s.end) length = *s.end - s.start;
  else if (run.duration) length = *run.duration - s.start;
  // Measured from the stretch's start, not from where this run begins, so a resumed run doesn't
  // fall back to 0: with 100 to 200 and a resume at 130 the first figure is 0.3. An unknown or
  // empty length gives 0.
  auto fraction = [&](double at) {
    if (!length || !(*length > 0)) return 0.0;
    return std::clamp((at - s.start) / *length, 0.0, 1.0);
  };

  set_stretch_status(lib, s.id, StretchStatus::Transcribing, fraction(from), std::nullopt);
  emit_vod_progress(*run.reporter, StretchStatus::Transcribing, fraction(from));

  Command cmd = worker_command(options, run.ffmpeg, run.audio, from, s.end);
  Child child = with_context(fill_text(texts::start_program, {display_path(options.worker)}),
                             [&] { return spawn(std::move(cmd)); });
  auto [line_sender, lines] = channel<std::string>();
  LineReaderThread reader{start_pipe_line_reader(child.take_stdout(), std::move(line_sender), "worker-out")};
  // Read on the side while the loop waits for output, since a full error pipe would block the
  // worker.
  OutputReader errors = spawn_stderr_reader(child.take_stderr(), output_reader_keep, "worker-err");

  WordGrouper grouper;
  double range_start = from;
  int64_t replaced = 0;
  auto store = [&](SegmentRange range, const std::vector<Segment>& segments, double reached) {
    replaced += store_stretch_segments(lib, s.vod_id, s.id, range, segments, reached);
  };
  // The worker is killed; the words it gave that no segment holds yet are kept as one.
  auto stop_canceled = [&]() -> int64_t {
    kill_child_group(child, clock);
    if (grouper.has_pending()) {
      try {
        // The range is empty, so nothing is deleted and the pending words are just added.
        // `reached` can then move up to `range_start`, because the words before it are now stored.
        store({range_start, range_start}, grouper.take_pending(), range_start);
      } catch (const std::exception&) {
        // The stop goes on; what was stored before stays.
      }
    }
    throw canceled_error();
  };
  auto failed = [&] { kill_child_group(child, clock); };

  for (;;) {
    bool timed_out = false;
    std::optional<std::string> text = lines.recv_for(cancel_poll_interval, &timed_out);
    if (!text) {
      // No text means either a quiet worker or a closed channel; `timed_out` tells them apart, and
      // only the closed channel ends the loop.
      if (!timed_out) break;
      if (is_set(run.cancel)) return stop_canceled();
      continue;
    }
    if (is_set(run.cancel)) return stop_canceled();
    WorkerLine line;
    try {
      line = read_worker_line(*text);
    } catch (...) {
      failed();
      throw;
    }
    if (!line.end) continue;
    for (Word& w : line.words) {
      // The worker's times count from the start of the audio it was given; the offset makes them
      // times in the VOD.
      w.start += run.audio.offset;
      w.end += run.audio.offset;
    }
    std::vector<Segment> closed = grouper.add(line.words);
    double line_end = *line.end + run.audio.offset;
    // Pending words exist only in memory, so `reached` stops at the first of them: with a line
    // ending at 60 and words pending from 57 it becomes 57, and a run that dies here does them
    // again.
    double reached = grouper.has_pending() ? std::max(grouper.first_pending_start(), from) : line_end;
    try {
      store({range_start, line_end}, closed, reached);
    } catch (...) {
      failed();
      throw;
    }
    emit_vod_progress(*run.reporter, StretchStatus::Transcribing, fraction(line_end));
    // Moves on to the line's end even with words pending, and never back, so the next store's
    // delete leaves alone what earlier lines stored.
    if (!std::isnan(line_end)) range_start = std::max(range_start, line_end);
  }

  reader.thread.join();
  ExitStatus status;
  try {
    // The worker can outlive its closed output, so a cancel is still heeded here and takes the
    // same path as one inside the loop.
    status = child.wait_or_cancel(run.cancel, cancel_poll_interval, clock);
  } catch (const Error& e) {
    if (!is_canceled(e)) throw;
    return stop_canceled();
  }
  std::string error_text = utf8_lossy(errors.join());
  if (!status.success()) {
    std::string tail = tool_error_tail(error_text, 3);
    if (tail.empty()) throw Error(fill_text(texts::worker_exited, {exit_status_text(status)}));
    throw Error(tail);
  }
  std::vector<Segment> last = grouper.take_pending();
  // A stretch with an end counts as reached in full, even when its last part held no words.
  // Without an end it goes as far as the last line or the end of the pending segment, whichever is
  // later.
  double reached = s.end ? *s.end : last.empty() ? range_start : std::max(last.front().end, range_start);
  // The range runs to the stretch's end, or on without limit when it has none, so old segments
  // after the worker's last line go too.
  store({range_start, s.end}, last, reached);
  return replaced;
}

}  // namespace larkspool
