#pragma once
// The one step both annotations imports (fetched and from disk) end in: the file goes into
// the library in one transaction under the library's lock, then the VOD's undo history is
// dropped, its chat download started or stopped, and the page told (`vod`, then
// `annotations-imported`).
// - A chat that comes with the file replaces the VOD's chat only after a chat download of
//   that VOD has stopped, so nothing downloaded lands on top of it.
// - The chat is staged on the write connection first, a batch of messages a transaction, the
//   library's lock let go between batches (an import of millions of messages never holds
//   the library for the whole read), and goes in with the rest of the import in its one
//   transaction: a failed or interrupted import leaves the old transcript, marks and chat.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "apps/desktop/app_state.h"
#include "core/annotations/annotations_file.h"
#include "core/annotations/chat_file.h"
#include "core/json.h"
#include "core/rows/chat.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

// The chat that came with a file: how many messages it holds, and how they are handed over,
// a batch at a time, once the rest of the import is in.
struct ImportedChat {
  size_t count = 0;
  std::function<void(const larkspool::ChatBatchSink&)> read;
};
// Messages in hand, in batches of `batch`.
ImportedChat chat_in_hand(std::vector<larkspool::ChatMessage> messages, size_t batch = larkspool::chat_file_batch);

struct AnnotationsImport {
  std::optional<int64_t> vod_id;  // the VOD it was fetched for; none for a file from disk
  larkspool::AnnotationsFile file;
  std::optional<ImportedChat> chat;
};

// The database work: the VOD read back after the commit, and whether the import added it.
std::pair<larkspool::Vod, bool> import_annotations_locked(AppState& state, const AnnotationsImport& import);

// The whole step; answers {vod, created}.
larkspool::Json import_annotations(AppState& state, AnnotationsImport import);

}  // namespace larkspool::desktop
