#pragma once
// Chat beside the transcript: windows, overviews and layer matches of VODs and edits, the
// timeline's layers, emotes, and fetching a VOD's chat again. Reading commands use the
// reading connection and never take the library's lock.
// One row a command; once a command is built its row names its function (command.h).
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/clips/layers.h"

namespace larkspool::desktop {

larkspool::Json cmd_chat_windows(AppState& state, int64_t vod_id, std::vector<TimeRange> ranges, uint64_t cap);
larkspool::Json cmd_chat_overview(AppState& state, int64_t vod_id, double duration, uint64_t bins, bool events);
larkspool::Json cmd_chat_matches(AppState& state, int64_t vod_id, std::vector<std::vector<std::string>> terms);
larkspool::Json cmd_edit_chat_windows(AppState& state, int64_t id, std::vector<TimeRange> ranges, uint64_t cap);
larkspool::Json cmd_edit_chat_overview(AppState& state, int64_t id, double duration, uint64_t bins, bool events);
larkspool::Json cmd_get_timeline(AppState& state);
void cmd_set_timeline(AppState& state, larkspool::Timeline timeline);
void cmd_retry_chat(AppState& state, int64_t id);
// The emotes of the VOD's chat, each name once with the first picture met, by name.
larkspool::Json cmd_chat_emotes(AppState& state, int64_t vod_id);
// The providers' emotes that the VOD's channel types as words.
larkspool::Json cmd_chat_word_emotes(AppState& state, int64_t vod_id, std::vector<std::string> providers);
// An emote's picture from the picture hosts, fetched once and kept in "emotes".
Bytes cmd_emote(AppState& state, std::string url);

inline constexpr CommandRow chat_commands[] = {
    command<cmd_edit_chat_overview>("edit_chat_overview", Mode::Task, arg<int64_t>("id"), arg<double>("duration"),
                                    arg<uint64_t>("bins"), arg<bool>("events", true)),
    command<cmd_edit_chat_windows>("edit_chat_windows", Mode::Task, arg<int64_t>("id"),
                                   arg<std::vector<TimeRange>>("ranges"), arg<uint64_t>("cap")),
    command<cmd_chat_overview>("chat_overview", Mode::Task, arg<int64_t>("vod_id"), arg<double>("duration"),
                               arg<uint64_t>("bins"), arg<bool>("events", true)),
    command<cmd_chat_windows>("chat_windows", Mode::Task, arg<int64_t>("vod_id"), arg<std::vector<TimeRange>>("ranges"),
                              arg<uint64_t>("cap")),
    command<cmd_chat_emotes>("chat_emotes", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_chat_word_emotes>("chat_word_emotes", Mode::Blocking, arg<int64_t>("vod_id"),
                                  arg<std::vector<std::string>>("providers")),
    command<cmd_retry_chat>("retry_chat", Mode::Task, arg<int64_t>("id")),
    command<cmd_emote>("emote", Mode::Blocking, arg<std::string>("url")),
    command<cmd_get_timeline>("get_timeline", Mode::Task),
    command<cmd_set_timeline>("set_timeline", Mode::Task, arg<larkspool::Timeline>("timeline")),
    command<cmd_chat_matches>("chat_matches", Mode::Task, arg<int64_t>("vod_id"),
                              arg<std::vector<std::vector<std::string>>>("terms")),
};

}  // namespace larkspool::desktop
