#include "apps/desktop/commands/chat/chats.h"

#include <cmath>
#include <limits>

#include "apps/desktop/vod_event.h"
#include "core/clips/edit_chat.h"
#include "core/clips/layers.h"
#include "core/files.h"
#include "core/rows/chat.h"
#include "core/rows/chat_overview.h"
#include "core/rows/vods.h"
#include "core/search/chat_span.h"
#include "shell/args.h"

namespace larkspool_lib {
using larkspool::Json;

namespace {

int64_t clamp_cap(uint64_t cap) { return int64_t(std::min<uint64_t>(cap, uint64_t(INT64_MAX))); }

}  // namespace

Ranges read_ranges_argument(const Json& value, std::string_view key, std::string_view command) {
  auto refuse = [&](const std::string& reason) {
    throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text(command, key, reason));
  };
  if (!value.is_array()) refuse("invalid type: " + larkspool::json_unexpected(value) + ", expected a sequence");
  Ranges out;
  for (const Json& pair : value) {
    if (!pair.is_array()) refuse("invalid type: " + larkspool::json_unexpected(pair) + ", expected a tuple of size 2");
    if (pair.size() != 2) refuse("invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2");
    for (const Json& n : pair)
      if (!n.is_number()) refuse("invalid type: " + larkspool::json_unexpected(n) + ", expected f64");
    out.emplace_back(pair[0].get<double>(), pair[1].get<double>());
  }
  return out;
}

Json cmd_chat_windows(AppState& state, int64_t vod_id, Json ranges, uint64_t cap) {
  Ranges list = read_ranges_argument(ranges, "ranges", "chat_windows");
  auto lib = state.read_library.lock();
  return larkspool::chat_windows_json(larkspool::chat_window(*lib, vod_id, list, clamp_cap(cap)));
}

Json cmd_chat_overview(AppState& state, int64_t vod_id, double duration, uint64_t bins, std::optional<bool> events) {
  auto lib = state.read_library.lock();
  return larkspool::chat_overview_json(larkspool::chat_overview(*lib, vod_id, duration, bins, events.value_or(true)));
}

Json cmd_chat_matches(AppState& state, int64_t vod_id, Json terms) {
  auto refuse = [](const std::string& reason) {
    throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text("chat_matches", "terms", reason));
  };
  std::vector<std::vector<std::string>> lists;
  if (!terms.is_array()) refuse("invalid type: " + larkspool::json_unexpected(terms) + ", expected a sequence");
  for (const Json& list : terms) {
    if (!list.is_array()) refuse("invalid type: " + larkspool::json_unexpected(list) + ", expected a sequence");
    auto& texts = lists.emplace_back();
    for (const Json& t : list) {
      if (!t.is_string()) refuse("invalid type: " + larkspool::json_unexpected(t) + ", expected a string");
      texts.push_back(t.get<std::string>());
    }
  }
  auto lib = state.read_library.lock();
  Json out = Json::array();
  for (const auto& list : lists) {
    Json matches = Json::array();
    for (const auto& [id, time] : larkspool::search_chat_span(*lib, vod_id, list))
      matches.push_back(Json::array({id, time}));
    out.push_back(std::move(matches));
  }
  return out;
}

Json cmd_edit_chat_windows(AppState& state, int64_t id, Json ranges, uint64_t cap) {
  Ranges list = read_ranges_argument(ranges, "ranges", "edit_chat_windows");
  auto lib = state.read_library.lock();
  return larkspool::chat_windows_json(larkspool::edit_chat_windows(*lib, id, list, clamp_cap(cap)));
}

Json cmd_edit_chat_overview(AppState& state, int64_t id, double duration, uint64_t bins, std::optional<bool> events) {
  auto lib = state.read_library.lock();
  return larkspool::chat_overview_json(larkspool::edit_chat_overview(*lib, id, duration, bins, events.value_or(true)));
}

Json cmd_get_timeline(AppState& state) {
  return larkspool::timeline_json(larkspool::load_timeline(larkspool::layers_file(state.folders)));
}

void cmd_set_timeline(AppState& state, Json timeline) {
  larkspool::Timeline t;
  try {
    t = larkspool::read_timeline(larkspool::JsonReader(), timeline);
  } catch (const larkspool::Error& e) {
    throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text("set_timeline", "timeline", e.message()));
  }
  larkspool::save_timeline(larkspool::layers_file(state.folders), t);
}

void cmd_retry_chat(AppState& state, int64_t id) {
  auto lib = state.write_library.lock();
  larkspool::set_vod_chat_state(*lib, id, larkspool::ChatState::Pending, std::nullopt);
  queue_chat(state, id);
  if (auto v = larkspool::get_vod(*lib, id)) send_vod(state.events, *v);
}

}  // namespace larkspool_lib
