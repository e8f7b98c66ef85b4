#include "apps/desktop/start/start_rest.h"

#include "apps/desktop/commands/annotations/checks.h"
#include "apps/desktop/commands/search/search.h"
#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/events/app_events.h"
#include "apps/desktop/footage/footage.h"
#include "apps/desktop/jobs/job_list.h"
#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/server/media_server.h"
#include "apps/desktop/server/vod_files.h"
#include "apps/desktop/start/playing_closure.h"
#include "apps/desktop/start/repair.h"
#include "apps/desktop/start/sweeps.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/db/open.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/thread.h"

namespace larkspool::desktop {

namespace {

// The media server reads a VOD's file on a connection of its own (vod_files.h) and a footage
// name's file as the footage code resolves it.
larkspool::MediaLibrary media_library(std::shared_ptr<AppState> state) {
  larkspool::MediaLibrary m;
  m.vod_file = larkspool::vod_files_reader(larkspool::open_library_for_reading(state->folders));
  m.footage_file = [state](std::string_view name) { return resolve_footage_name(*state, name); };
  return m;
}

}  // namespace

larkspool::Receiver<int64_t> start_app_rest(larkspool::shell::AppHandle app, LibraryFolders folders, Library library,
                                            std::shared_ptr<larkspool::Clock> clock) {
  sweep_at_start(library);

  Library read = larkspool::open_reading_connection(folders);
  Library search = larkspool::open_reading_connection(folders);

  // The one sink every event to the page goes through: the pipeline's, the state's.
  larkspool::EventSink events = app_events(app);
  larkspool::PipelineEnv env;
  env.events = events;
  env.clock = clock;
  env.resource_folder = larkspool::program_folder();
  // Also puts the stretches the last run left half done back in line.
  larkspool::TranscriptionThreads workers = larkspool::start_transcription_threads(folders, env);

  larkspool::MediaServer media = larkspool::start_media_server();

  auto [chat_sender, chat_receiver] = larkspool::channel<int64_t>();

  auto state =
      std::make_shared<AppState>(folders, std::move(library), std::move(read), std::move(search), std::move(workers));
  state->events = events;
  state->clock = clock;
  state->media_base = media.base();
  state->media_token = media.vod_token();
  state->footage_token = media.footage_token();
  *state->chat_queue.lock() = std::move(chat_sender);
  app.manage(state);
  install_playing_closure(*state);
  media.attach(media_library(state));

  auto jobs = state->jobs;
  larkspool::detach_started(start_job_list(
      *jobs, [state] { return job_list_snapshot(*state->jobs, state->read_library, state->receive_jobs); },
      state->events));

  release_worker_hold(*state->workers.threads.lock());

  sweep_leftovers(*state);

  for (const LaneRow& lane : lane_table) larkspool::detach_started(lane.start(*state, lane.name));
  // The tidy removes storyboards nobody can use and queues the missing ones; the pass over
  // the VODs whose picture is missing holds the state while it runs.
  larkspool::start_detached_thread(std::string(storyboard_tidy_name), [state] { tidy_storyboards(*state); });
  state->background.start("thumbnails", [state] { fetch_missing_thumbnails(*state); });
  learn_search_windows_later(*state);
  start_filter_refresh_at_start(state);

  return std::move(chat_receiver);
}

}  // namespace larkspool::desktop
