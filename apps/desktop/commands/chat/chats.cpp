/*
 * Answers the page's questions about chat: a command locks the read connection, runs core queries
 * and turns the rows into JSON while the lock is held. The edit commands mirror the VOD ones but
 * take an edit's id. The timeline's layers live in a file of their own, so loading and saving them
 * takes no library lock. Only the retry writes to the library.
 */
#include "apps/desktop/commands/chat/chats.h"

#include <cmath>
#include <limits>

#include "apps/desktop/events/vod_event.h"
#include "core/clips/edit_chat.h"
#include "core/clips/layers.h"
#include "core/files.h"
#include "core/rows/chat.h"
#include "core/rows/chat_overview.h"
#include "core/rows/vod_rows.h"
#include "core/search/chat_span.h"

namespace larkspool::desktop {

namespace {

// A plain cast would turn a cap above INT64_MAX negative. 500 stays 500, while 2^63 becomes
// INT64_MAX.
int64_t clamp_cap(uint64_t cap) { return int64_t(std::min<uint64_t>(cap, uint64_t(INT64_MAX))); }

}  // namespace

Json cmd_chat_windows(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges, uint64_t cap) {
  auto lib = state.read_library.lock();
  return larkspool::chat_windows_json(larkspool::chat_window(*lib, vod_id, ranges, clamp_cap(cap)));
}

Json cmd_chat_overview(AppState& state, int64_t vod_id, double duration, uint64_t bins, bool events) {
  auto lib = state.read_library.lock();
  return larkspool::chat_overview_json(larkspool::chat_overview(*lib, vod_id, duration, bins, events));
}

Json cmd_chat_matches(AppState& state, int64_t vod_id, std::vector<std::vector<std::string>> terms) {
  auto lib = state.read_library.lock();
  Json out = Json::array();
  // The answer holds one array per term list in the same order, empty when nothing matched, so the
  // caller can pair them by position.
  for (const auto& list : terms) {
    Json matches = Json::array();
    for (const auto& [id, time] : larkspool::search_chat_span(*lib, vod_id, list))
      matches.push_back(Json::array({id, time}));
    out.push_back(std::move(matches));
  }
  return out;
}

Json cmd_edit_chat_windows(AppState& state, int64_t id, std::vector<TimeRange> ranges, uint64_t cap) {
  auto lib = state.read_library.lock();
  return larkspool::chat_windows_json(larkspool::edit_chat_windows(*lib, id, ranges, clamp_cap(cap)));
}

Json cmd_edit_chat_overview(AppState& state, int64_t id, double duration, uint64_t bins, bool events) {
  auto lib = state.read_library.lock();
  return larkspool::chat_overview_json(larkspool::edit_chat_overview(*lib, id, duration, bins, events));
}

Json cmd_get_timeline(AppState& state) {
  return larkspool::timeline_json(larkspool::load_timeline(larkspool::layers_file(state.folders)));
}

void cmd_set_timeline(AppState& state, larkspool::Timeline timeline) {
  larkspool::save_timeline(larkspool::layers_file(state.folders), timeline);
}

void cmd_retry_chat(AppState& state, int64_t id) {
  auto lib = state.write_library.lock();
  // The state is set to Pending before the fetch is queued and the VOD is sent, so the event sent
  // under this same lock shows the new state.
  larkspool::set_vod_chat_state(*lib, id, larkspool::ChatState::Pending, std::nullopt);
  queue_chat(state, id);
  send_vod(state.events, *lib, id);
}

}  // namespace larkspool::desktop
