#pragma once
// The application state: the one record through which commands and background threads
// reach the library and the program's shared work. Built once at the end of set-up when
// the library opened, managed by the window shell for the life of the process, never taken
// apart. No lock covers it as a whole: each member that changes has its own lock or is
// atomic, and the program-wide order of those locks is in core/lock_order.h.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/desktop/commands/vods/add_tickets.h"
#include "apps/desktop/jobs/job_list.h"
#include "apps/desktop/jobs/jobs.h"
#include "apps/desktop/player_slot.h"
#include "core/cancel.h"
#include "core/channel.h"
#include "core/chat/chat_net.h"
#include "core/chat/chat_worker.h"
#include "core/clips/clipboard.h"
#include "core/clips/doc.h"
#include "core/clips/undo_history.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/events.h"
#include "core/guarded.h"
#include "core/json.h"
#include "core/library_folders.h"
#include "core/net/http.h"
#include "core/pipeline/transcription.h"
#include "core/search/searcher.h"
#include "core/setup/manifest.h"
#include "core/setup/progress.h"
#include "core/storyboard/caches.h"
#include "core/thread.h"

namespace larkspool {
struct KeptPartFiles;  // core/rows/vod_event.h
}

namespace larkspool::desktop {

// The search's own connection, the generation a typed search raises to overtake older
// ones, the searches waiting for the connection, whether its windows are being read ahead
// (by one thread at a time), and how often that was asked for.
struct Searcher {
  explicit Searcher(larkspool::Library lib) : search_library(larkspool::SearchConnection(std::move(lib))) {}
  larkspool::Guarded<larkspool::SearchConnection> search_library;
  std::shared_ptr<std::atomic<uint64_t>> search_generation = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<std::atomic<uint32_t>> searches_waiting = std::make_shared<std::atomic<uint32_t>>(0);
  std::shared_ptr<std::atomic<bool>> learning_windows = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<uint64_t>> windows_asked = std::make_shared<std::atomic<uint64_t>>(0);
};

// The transcription threads' runs and hold, and their wake-up senders behind one lock.
struct WorkerHandle {
  explicit WorkerHandle(larkspool::TranscriptionThreads t) : worker_shared(t.runs), threads(std::move(t)) {}
  std::shared_ptr<larkspool::WorkerRuns> worker_shared;
  larkspool::Guarded<larkspool::TranscriptionThreads> threads;
};

// A maintenance job's busy byte (0 idle, 1 its own run, 2 another job holds it), taken only
// by a compare-and-swap from 0 and put back by whoever took it; its cancel flag; and the
// latest progress record of its run, for status questions.
struct SetupJob {
  std::shared_ptr<std::atomic<uint8_t>> state = std::make_shared<std::atomic<uint8_t>>(0);
  larkspool::CancelFlag cancel = larkspool::new_cancel_flag();
  std::shared_ptr<larkspool::ProgressSlot> progress = std::make_shared<larkspool::ProgressSlot>();
  larkspool::EventSink events;                       // where its events go instead of the page (tests)
  std::function<void(std::function<void()>)> start;  // starts its thread instead (tests)
};
inline SetupJob new_setup_job() { return {}; }

// The program's own clipboard: what was copied, the text put on the system clipboard for
// it, and the clips cut for it and not pasted yet. None while empty.
struct ClipboardContent {
  std::vector<larkspool::ClipboardEntry> entries;
  std::string text;
  std::vector<int64_t> cut;  // no id twice
};

struct AppState : std::enable_shared_from_this<AppState> {
  static constexpr std::string_view state_field = "state";

  // Set once, before the state is shared (by start-up, or a test right after making it);
  // read without a lock.
  larkspool::LibraryFolders folders;
  // Where the setup downloads from; tests point it at a loopback server.
  std::shared_ptr<const larkspool::SetupEnv> setup_env = larkspool::built_in_setup_env();
  // Where events for the page go, and the time, for the work commands leave behind them.
  larkspool::EventSink events = [](std::string_view, const larkspool::Json&) {};
  std::shared_ptr<const larkspool::Clock> clock = larkspool::system_clock();
  // The client every request to a site goes through (tests give one that reaches fakes).
  std::shared_ptr<const larkspool::HttpClient> http{&larkspool::shared_http_client(),
                                                    [](const larkspool::HttpClient*) {}};
  // How the chat commands reach the sites and emote hosts (tests point it at fakes).
  larkspool::ChatNet chat_net;
  // The media server's address and this run's path tokens.
  std::string media_base;
  std::string media_token;
  std::string footage_token;

  // Each behind its own lock, taken in the order of core/lock_order.h.
  larkspool::Guarded<larkspool::Library> write_library;  // the library's lock
  larkspool::Guarded<larkspool::Library> read_library;
  // The chat download worker's queue, and the download it runs (no flag while none).
  larkspool::Guarded<larkspool::Sender<int64_t>> chat_queue{larkspool::LockRank::tickets};
  larkspool::Guarded<larkspool::RunningChat> chat_current;
  ReceiveList receive_jobs;  // the received files
  // Guards no value: held while a VOD's video file is looked up, kept or deleted.
  std::mutex video_files_lock;
  // VODs whose clips a removal is deleting: the clip lane cuts none of them meanwhile.
  larkspool::Guarded<std::set<int64_t>> held_vods;
  // The document in view and the undo lists.
  larkspool::Guarded<larkspool::History> undo_history{larkspool::LockRank::history};
  larkspool::Guarded<std::optional<ClipboardContent>> app_clipboard{larkspool::LockRank::history};
  // Renders of copied clips waiting for the clip lane to make their pasted copies' files,
  // by the new clip's id.
  larkspool::Guarded<std::map<int64_t, larkspool::CopiedRender>> pasted_renders;
  larkspool::Guarded<AddTickets> add_tickets{larkspool::LockRank::tickets};
  larkspool::Guarded<std::set<int64_t>> refreshing;
  // The downloads cut short as the library's listing last found them, for the next listing.
  larkspool::Guarded<std::shared_ptr<const larkspool::KeptPartFiles>> part_files_seen;

  // Atomic.
  std::atomic<uint64_t> next_receive_id{1};

  // Records whose parts each have a lock of their own or are atomic (see each record); the
  // records themselves are never replaced.
  Searcher search_connection;
  WorkerHandle workers;
  SetupJob setup_job = new_setup_job();
  SetupJob gpu_job = new_setup_job();
  // The lanes, their slots and the job list's wake-up.
  std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
  StoryboardCaches storyboard_caches;
  PlayerSlot open_player;  // apps/desktop/player_slot.h
  // Short work commands leave behind them (picture fetches); tests wait for it to end.
  larkspool::BackgroundTasks background;

  AppState(larkspool::LibraryFolders f, larkspool::Library write, larkspool::Library read, larkspool::Library search,
           larkspool::TranscriptionThreads transcription)
      : folders(std::move(f)),
        write_library(larkspool::LockRank::library, std::move(write)),
        read_library(larkspool::LockRank::readers, std::move(read)),
        search_connection(std::move(search)),
        workers(std::move(transcription)) {}
};

// Hands the VOD to the chat download worker; a worker that is gone is no error.
inline void queue_chat(AppState& state, int64_t vod) { state.chat_queue.lock()->send(vod); }

}  // namespace larkspool::desktop
