#pragma once
// The chat download's store for one VOD: batches of lines stored with the slice positions
// they reach, the resume state, and the clearing of a VOD's chat. Each operation takes the
// library's lock itself.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/db/library.h"
#include "core/guarded.h"
#include "core/rows/chat.h"

namespace larkspool {

// A download stores what it read every 500 lines, or at least every second.
constexpr size_t chat_batch_lines = 500;
constexpr std::chrono::seconds chat_batch_interval{1};

struct ChatStore {
  std::vector<double> offsets;  // sent_at - time of the lines stored so far
  std::shared_ptr<Guarded<Library>> library;
  std::function<void(ChatStore&)> notify;
  int64_t vod_id = 0;
  // Old rows the next successful store_chat_slice deletes inside its own transaction, before
  // its lines go in: a download that fails before anything new arrived keeps the old chat.
  bool replace_all = false;                              // every row, and the old resume point
  std::vector<std::pair<double, double>> replace_spans;  // rows with from <= time < to
  bool replacing() const { return replace_all || !replace_spans.empty(); }
};

// "[a,b,…]" with the JSON writer's numbers (non-finite as null).
std::string write_chat_slices(const std::vector<double>& slices);

void delete_chat_span(ChatStore& store, double start, double end);
// The messages and the slice state in one transaction, both or neither, after the rows the
// store is set to replace; a transaction already open on the library is joined.
void store_chat_slice(ChatStore& store, const std::vector<ChatMessage>& messages, const std::vector<double>& slices);
// Deletes the VOD's chat in batches, letting the library's other users in between them.
void clear_chat(ChatStore& store, const Clock& clock);
void rekind_as_messages(ChatStore& store, const std::vector<int64_t>& ids);
// None when nothing usable is saved; an unreadable saved state counts as none (and says so
// on standard error) so the download starts over instead of failing for good.
std::optional<std::vector<double>> chat_resume_state(ChatStore& store);
std::vector<std::pair<int64_t, ChatMessage>> chat_rows_of_kind(ChatStore& store, ChatKind kind);

}  // namespace larkspool
