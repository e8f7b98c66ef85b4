#pragma once
// The second half of set-up, run once the library opened: what the last run left is swept
// and interrupted work made resumable, the other connections open, the transcription
// threads, the media server, the job list and the lanes start, and the application state
// goes into the managed state. A failure here stops the program from starting.
#include <memory>

#include "apps/desktop/app_state.h"
#include "core/channel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "shell/app.h"

namespace larkspool::desktop {

// Takes the library over as the write connection. Answers the receiving end of the chat
// download queue, for the chat download worker.
larkspool::Receiver<int64_t> start_app_rest(larkspool::shell::AppHandle app, larkspool::LibraryFolders folders,
                                            larkspool::Library library, std::shared_ptr<larkspool::Clock> clock);

}  // namespace larkspool::desktop
