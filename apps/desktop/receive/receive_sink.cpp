/*
 * Takes the bytes of a dropped file to a finished file that can join the library. `start_receive`
 * reserves a name and gives the open part file to a sink. `write` fills the buffer and reports
 * progress; `finish` or, without it, the destructor ends the receive. The descriptor also marks
 * how far things are: below zero means the file is closed and `finish` has dealt with the rest, so
 * the destructor leaves it alone.
 */
#include "apps/desktop/receive/receive_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "apps/desktop/commands/vods/received_files.h"
#include "apps/desktop/receive/messages.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths/paths.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
using larkspool::dragndrop::FetchError;
using larkspool::dragndrop::FetchOutcome;

namespace {

fs::path part_of(const fs::path& p) { return fs::path(p.string() + ".part"); }

// Looks at the link itself, so a dangling symbolic link also counts as taken, and at the part
// file, which holds the name for a receive still running.
bool taken(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) || fs::exists(fs::symlink_status(part_of(p), ec));
}

bool no_room(int err) { return err == ENOSPC || err == EDQUOT; }

std::string error_text(int err) { return larkspool::os_error(err).root(); }

// Writes all of it; the errno of a failure, or 0.
int write_all(int fd, std::string_view bytes) {
  // A write may take fewer bytes than asked: after 4096 of 10000 the next one starts at 4096.
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += size_t(n);
  }
  return 0;
}

}  // namespace

fs::path unique_received_name(const fs::path& folder, const std::string& name) {
  fs::path first = folder / name;
  if (!taken(first)) return first;
  // Only the last dot counts: a taken "a.b.mp4" becomes "a.b (2).mp4", and a name without a dot
  // gets the number at its end.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (uint64_t n = 2;; ++n) {
    fs::path p = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!taken(p)) return p;
  }
}

ReceiveSink::ReceiveSink(std::shared_ptr<AppState> state, fs::path final_path, int fd, std::shared_ptr<ReceiveJob> job,
                         DropOpened opened)
    : state_(std::move(state)),
      final_path_(std::move(final_path)),
      fd_(fd),
      refreshed_(state_->clock->now()),
      job_(std::move(job)),
      opened_(std::move(opened)) {
  buffer_.reserve(receive_buffer_bytes);
}

ReceiveSink::~ReceiveSink() {
  if (fd_ < 0) return;
  close_file(true);
  larkspool::remove_quietly(part_of(final_path_));
  remove_receive_job(*state_, *job_);
}

int ReceiveSink::flush() {
  const int err = write_all(fd_, buffer_);
  // Cleared after a failure too, so the flush on closing doesn't write the same bytes again.
  buffer_.clear();
  return err;
}

int ReceiveSink::close_file(bool flush_first) {
  int err = flush_first ? flush() : 0;
  // The first failure is the one kept; a close error counts only when the flush went well.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  return err;
}

std::optional<FetchError> ReceiveSink::write(std::string_view block) {
  if (job_->cancelled.load()) return FetchError::io(EINTR, std::string(drops_texts::write_canceled));
  // With 900000 bytes waiting, a block of 200000 would pass the limit of 1048576, so the waiting
  // bytes go out first.
  if (buffer_.size() + block.size() > receive_buffer_bytes)
    if (int err = flush()) return FetchError::io(err);
  // The buffer is empty here, since even one waiting byte plus such a block exceeds the limit;
  // writing directly therefore keeps the bytes in order.
  if (block.size() >= receive_buffer_bytes) {
    if (int err = write_all(fd_, block)) return FetchError::io(err);
  } else {
    buffer_.append(block);
  }
  // Counts the bytes taken in, including those still in the buffer.
  job_->bytes.fetch_add(block.size());
  const auto now = state_->clock->now();
  if (now - refreshed_ >= receive_refresh_every) {
    refreshed_ = now;
    notify_jobs_changed(*state_->jobs);
  }
  return std::nullopt;
}

void ReceiveSink::finish(FetchOutcome outcome) {
  const fs::path part = part_of(final_path_);
  const FetchError* failed = std::get_if<FetchError>(&outcome);
  // A cancel wins even over a fetch that succeeded: the file is dropped.
  const bool cancelled = job_->cancelled.load() || (failed && failed->kind == FetchError::Kind::Canceled);
  std::string detail;
  std::string_view why = drops_texts::not_saved;
  if (cancelled || failed) {
    close_file(true);  // what is buffered goes out; failures no longer matter
    if (failed) {
      detail = larkspool::dragndrop::fetch_error_text(*failed);
      if (failed->kind == FetchError::Kind::Message) why = drops_texts::not_handed_over;
      else if (no_room(failed->code)) why = drops_texts::no_room;
    }
  } else {
    // The final name is given only after the flush, the synchronising and the close have all gone
    // well.
    int err = flush();
    while (err == 0 && ::fsync(fd_) != 0) {
      if (errno != EINTR) err = errno;
    }
    if (int closed = close_file(false); err == 0) err = closed;
    if (err != 0) {
      detail = error_text(err);
    } else {
      try {
        try {
          move_file(part, final_path_);
        } catch (const std::exception&) {
          std::error_code ec;
          // A name still free means the move failed for another reason, which goes on to the outer
          // handler.
          if (!fs::exists(fs::symlink_status(final_path_, ec))) throw;
          // Something else took the name meanwhile: the next free one, chosen under the
          // receive list's lock like every name in the incoming folder.
          auto held = state_->receive_jobs.lock();
          final_path_ = unique_received_name(final_path_.parent_path(), larkspool::path_text(final_path_.filename()));
          move_file(part, final_path_);
        }
      } catch (const std::exception& e) {
        detail = larkspool::as_error(e).message();
      }
      if (detail.empty()) {
        // From here `add_received_file` has the job, so this path returns without removing it.
        ReceivedFile file{state_, final_path_, job_, opened_};
        try {
          // Captures a copy, because the handler below still needs `file` when the thread can't
          // start.
          larkspool::start_detached_thread("received", [file]() mutable { add_received_file(std::move(file)); });
        } catch (const std::system_error&) {
          add_received_file(std::move(file));  // no thread to give: on this one
        }
        return;
      }
    }
  }
  larkspool::remove_quietly(part);
  if (!cancelled) {
    larkspool::log_line(larkspool::fill_text(drops_texts::was_not_received, {job_->name, detail}));
    emit_received_failed(state_->events, job_->name, why);
  }
  remove_receive_job(*state_, *job_);
}

std::optional<larkspool::dragndrop::Receipt> start_receive(const std::shared_ptr<AppState>& state,
                                                           const larkspool::dragndrop::Offer& offer,
                                                           DropOpened opened) {
  const std::string name = received_name(offer.name).value_or(offer.name);
  const fs::path incoming = larkspool::incoming_folder(state->folders.storage);
  int err = 0;
  std::string error;
  std::shared_ptr<ReceiveJob> job;
  fs::path final_path;
  int fd = -1;
  std::error_code ec;
  fs::create_directories(incoming, ec);
  if (ec) {
    err = ec.value();
    error = larkspool::os_error(err, "make " + larkspool::display_path(incoming)).message();
  } else {
    // Held from choosing the name until the job is listed, so two receives can't settle on one
    // name.
    auto list = state->receive_jobs.lock();
    final_path = unique_received_name(incoming, name);
    // `O_EXCL` makes this fail rather than open a file that appeared since the check.
    fd = ::open(part_of(final_path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      err = errno;
      error = larkspool::os_error(err, "make " + larkspool::display_path(part_of(final_path))).message();
    } else {
      job = std::make_shared<ReceiveJob>();
      job->size = offer.size;
      job->name = name;
      job->id = int64_t(state->next_receive_id.fetch_add(1));
      list->push_back(job);
    }
  }
  // Without a job nothing was listed and no file is open, so only the report remains.
  if (!job) {
    larkspool::log_line(larkspool::fill_text(drops_texts::could_not_receive, {offer.name, error}));
    emit_received_failed(state->events, offer.name, no_room(err) ? drops_texts::no_room : drops_texts::not_saved);
    return std::nullopt;
  }
  notify_jobs_changed(*state->jobs);
  return larkspool::dragndrop::Receipt{offer,
                                       std::make_unique<ReceiveSink>(state, final_path, fd, job, std::move(opened))};
}

}  // namespace larkspool::desktop
