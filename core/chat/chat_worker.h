#pragma once
// The one thread that downloads the library's chat: first every listed VOD whose chat is
// missing or failed, in library order, then each VOD id that arrives on its queue, one at a
// time. Each download ends as done, none or failed in the VOD's row with a `vod` event; a
// cancelled one writes nothing, so the next attempt resumes from what it stored.
// Events: `chat-progress` [vod id, fraction] on every whole-percent change, `chat-saved`
// (the VOD id) after every stored batch, `vod` with the VOD's record after the outcome.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/cancel.h"
#include "core/channel.h"
#include "core/chat/chat_net.h"
#include "core/db/library.h"
#include "core/events.h"
#include "core/guarded.h"

namespace larkspool {

// The download in progress; no flag while none runs.
struct RunningChat {
  int64_t vod_id = 0;
  CancelFlag cancel;
};

struct ChatWorkerSetup {
  // The connection the worker writes through, behind the lock every store step takes.
  std::shared_ptr<Guarded<Library>> library;
  std::filesystem::path tool_folder;  // where an installed yt-dlp lies
  std::filesystem::path work_folder;  // for the live-chat replay files
  EventSink events;
  ChatNet net;
};

// Raises the running download's cancel flag when it is this VOD's.
void cancel_chat_download(Guarded<RunningChat>& running, int64_t vod_id);

// Runs on the calling thread until the queue's last sender is gone.
void chat_download_worker(const ChatWorkerSetup& setup, Receiver<int64_t> queue, Guarded<RunningChat>& running);

}  // namespace larkspool
