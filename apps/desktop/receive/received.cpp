/*
 * Turns a file that has arrived whole into a VOD. add_received_file attaches it, runs the
 * follow-up for a new VOD, takes its job off the receive list and has the page open the VOD if no
 * other file of the drop was first. An exception on the way is logged, the file is removed unless
 * a VOD already reads it, the job leaves the list and the page gets a failure. received_name
 * settles earlier what such a file may be called.
 */
#include "apps/desktop/receive/received.h"

#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/commands/vods/received_files.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/receive/messages.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths/clip_names.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

std::optional<std::string> received_name(std::string_view dropped) {
  const size_t dot = dropped.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::optional<std::string> ext = larkspool::clean_ext(dropped.substr(dot + 1));  // in lower case
  // The stem "x" only makes a path for media_type_of to look at; the extension alone decides.
  // "Clip.MP4" gives "mp4" and passes, "clip.txt" is refused.
  if (!ext || !larkspool::media_type_of(fs::path("x." + *ext))) return std::nullopt;
  return larkspool::safe_file_name(dropped.substr(0, dot)) + "." + *ext;
}

void emit_received_open(const larkspool::EventSink& events, int64_t vod) {
  events(received_event, Json{{"kind", "open"}, {"vod", vod}});
}

void emit_received_failed(const larkspool::EventSink& events, const std::optional<std::string>& name,
                          std::string_view why) {
  events(received_event,
         Json{{"kind", "failed"}, {"name", name ? Json(*name) : Json(nullptr)}, {"why", std::string(why)}});
}

void remove_receive_job(AppState& state, const ReceiveJob& job) {
  // The lock is a temporary that ends with this statement, so notify_jobs_changed runs without it.
  std::erase_if(*state.receive_jobs.lock(), [&](const std::shared_ptr<ReceiveJob>& j) { return j->id == job.id; });
  notify_jobs_changed(*state.jobs);
}

namespace {

// Whether a VOD reads the file: a failure after its row was made leaves it reading there.
bool read_by_a_vod(AppState& state, const fs::path& file) {
  std::error_code ec;
  const std::string text = larkspool::path_text(fs::weakly_canonical(file, ec));
  try {
    return larkspool::run_unpoisoned(state.write_library, [&](larkspool::Library& lib) {
      for (const auto& v : larkspool::list_vod_file_facts(lib))
        if (v.source_path == text) return true;
      return false;
    });
  } catch (const std::exception&) {
    return true;  // unsure: the start-up sweep decides later
  }
}

}  // namespace

void add_received_file(ReceivedFile file) {
  AppState& state = *file.state;
  try {
    auto [vod, created] = attach_received_source(state, larkspool::path_text(file.path), true, *state.clock);
    vod.partial = vod_partial(vod, state.folders.storage);
    after_vod_added(state, vod, created);
    remove_receive_job(state, *file.job);
    if (!file.opened->exchange(true)) emit_received_open(state.events, vod.id);
  } catch (const std::exception& e) {
    larkspool::log_line(
        larkspool::fill_text(drops_texts::received_not_added, {file.job->name, larkspool::as_error(e).message()}));
    // The attach may have failed after its row was written, and removing the file then would leave
    // a VOD without its source. This runs before the job is taken off, so a job gone from the list
    // means the file's fate is settled.
    if (!read_by_a_vod(state, file.path)) larkspool::remove_quietly(file.path);
    remove_receive_job(state, *file.job);
    emit_received_failed(state.events, file.job->name, drops_texts::not_readable_video);
  }
}

}  // namespace larkspool::desktop
