/*
 * Takes the work out of a job, then handles its items one after another: an item whose index and
 * name match the folder's listing is copied in blocks through one shared buffer, and the outcome,
 * good or bad, goes to its sink's finish. The job's mutex stays held for the whole run, so a
 * second caller waits and then finds no work. The progress object is the state shared with the
 * outside: byte counts and done flags go out through it, the cancel flag comes in.
 */
#include "dragndrop-target/fetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/paths/components.h"
#include "core/text.h"
#include "core/thread.h"
#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/messages.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

namespace {

FetchError unreadable(int err) {
  return FetchError::message(fill_text(texts::saved_unreadable, {os_error(err).root()}));
}

// The file's bytes into the sink, block by block, while the drop target lives.
FetchOutcome copy_file(const fs::path& folder, const fs::path& file, DataSink& sink, FetchProgress::Item& item,
                       const std::atomic<bool>& cancelled, std::vector<char>& buffer) {
  int fd = open_beneath(folder, file);
  if (fd < 0) return unreadable(errno);
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closing{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return unreadable(errno);
  if (!S_ISREG(st.st_mode)) return FetchError::message(fill_text(texts::saved_unreadable, {texts::not_a_file}));
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    // End of file is tested before the cancel flag, so a file already read to its end still
    // reports its total.
    if (n == 0) return total;
    if (cancelled.load()) return FetchError::canceled();
    if (auto failed = sink.write(std::string_view(buffer.data(), size_t(n)))) return *failed;
    item.bytes.fetch_add(uint64_t(n));
    total += uint64_t(n);
  }
}

}  // namespace

void run_fetch(FetchJob& job) {
  std::lock_guard held(job.mutex);
  if (!job.work) return;
  FetchWork work = std::move(*job.work);
  job.work.reset();
  static const std::vector<fs::path> none;
  const std::vector<fs::path>& files = work.folder ? work.folder->files() : none;
  std::vector<char> buffer(fetch_block_bytes);
  for (FetchItem& it : work.items) {
    FetchProgress::Item& progress = work.progress->items[it.number];
    FetchOutcome outcome = FetchError::message(std::string(texts::not_this_drops_file));
    // The bound is checked before the listing is indexed, and with no folder the listing is empty,
    // so nothing matches.
    if (it.index < files.size() && utf8_lossy(file_name_of(files[it.index].string())) == it.name) {
      if (work.progress->cancelled.load()) outcome = FetchError::canceled();
      else
        outcome = copy_file(work.folder->path(), files[it.index], *it.sink, progress, work.progress->cancelled, buffer);
    }
    it.sink->finish(std::move(outcome));
    it.sink.reset();
    // Raised last: whoever sees it set knows finish has run and the sink is destroyed.
    progress.done.store(true);
  }
  // The drop folder goes with the work.
}

void start_fetch(std::shared_ptr<FetchJob> job) {
  try {
    start_detached_thread(fetch_thread_name, [job] { run_fetch(*job); });
  } catch (const std::system_error&) {
    // The lambda captured a copy of the pointer, so job is still valid here; the caller then
    // blocks until the copying ends.
    run_fetch(*job);
  }
}

}  // namespace larkspool::dragndrop
