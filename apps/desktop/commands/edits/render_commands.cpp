/*
 * Moves an edit's render into and out of the clip lane and keeps its row in step, Cutting when
 * queued and Waiting when withdrawn.
 */
#include "apps/desktop/commands/edits/render_commands.h"

#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/render_rows.h"

namespace larkspool::desktop {

namespace {

void set_and_send(AppState& state, int64_t id, larkspool::ClipStatus status) {
  larkspool::run_unpoisoned(state.write_library, [&](larkspool::Library& lib) {
    larkspool::set_render_status(lib, id, status, std::nullopt, std::nullopt, std::nullopt);
    emit_render_state(state, lib, id);
  });
}

}  // namespace

void cmd_render_edit_now(AppState& state, int64_t id) {
  if (is_job_queued(state.jobs->clips, id)) return;
  // The status is set before the job is queued: a lane that starts at once may write its own
  // status, and a late Cutting would overwrite it.
  set_and_send(state, id, larkspool::ClipStatus::Cutting);
  enqueue_job(state.jobs->clips, id);
}

void cmd_stop_render(AppState& state, int64_t id) {
  // False means that no waiting job was removed, so the row is not touched here.
  if (!remove_queued_job(state.jobs->clips, id)) return;
  set_and_send(state, id, larkspool::ClipStatus::Waiting);
}

}  // namespace larkspool::desktop
