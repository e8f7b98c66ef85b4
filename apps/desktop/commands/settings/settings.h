#pragma once
// The settings record, the kept choices of the interface, playable formats, the
// library's storage sizes and its data folder.
// One row a command; once a command is built its row names its function (command.h).
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "apps/desktop/managed_records.h"
#include "core/sites/playable.h"

namespace larkspool::desktop {

std::string cmd_data_dir(AppState& state);
void cmd_open_data_dir(AppState& state, larkspool::shell::AppHandle app);
larkspool::Json cmd_get_settings(AppState& state);
void cmd_set_settings(AppState& state, larkspool::Json settings);
larkspool::Json cmd_reset_settings(AppState& state);
larkspool::Json cmd_kept_choices(KeptChoices& choices);
void cmd_keep_choice(KeptChoices& choices, std::string key, std::string value);
larkspool::Json cmd_missing_clip_codecs(AppState& state);
void cmd_set_playable(AppState& state, larkspool::Playable playable);
uint64_t cmd_media_size(AppState& state);
uint64_t cmd_cache_size(AppState& state);
void cmd_clear_cache(AppState& state);

// choices.json's text: pretty-printed, keys in byte order.
std::string kept_choices_text(const std::map<std::string, std::string>& entries);

inline constexpr CommandRow settings_commands[] = {
    command<cmd_data_dir>("data_dir", Mode::Task),
    command<cmd_open_data_dir>("open_data_dir", Mode::Task),
    command<cmd_get_settings>("get_settings", Mode::Task),
    command<cmd_kept_choices>("kept_choices", Mode::Inline),
    command<cmd_keep_choice>("keep_choice", Mode::Task, arg<std::string>("key"), arg<std::string>("value")),
    command<cmd_set_settings>("set_settings", Mode::Task, arg<larkspool::Json>("settings")),
    command<cmd_missing_clip_codecs>("missing_clip_codecs", Mode::Task),
    command<cmd_reset_settings>("reset_settings", Mode::Task),
    command<cmd_cache_size>("cache_size", Mode::Task),
    command<cmd_media_size>("media_size", Mode::Task),
    command<cmd_set_playable>("set_playable", Mode::Task, arg<larkspool::Playable>("playable")),
    command<cmd_clear_cache>("clear_cache", Mode::Task),
};

}  // namespace larkspool::desktop
