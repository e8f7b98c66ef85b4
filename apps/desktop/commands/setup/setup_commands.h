#pragma once
// First-run setup of the tools and the speech model, yt-dlp updates, the GPU add-on and
// whether the program may update itself.
// One row a command; once a command is built its row names its function (command.h).
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"

namespace larkspool::desktop {

void cmd_run_setup(AppState& state, larkspool::shell::AppHandle app);
void cmd_cancel_setup(AppState& state);
larkspool::Json cmd_setup_status(AppState& state);
bool cmd_self_updatable(larkspool::shell::AppHandle app);
std::string cmd_update_yt_dlp(AppState& state);
void cmd_install_gpu_pack(AppState& state);
void cmd_cancel_gpu_install(AppState& state);
larkspool::Json cmd_gpu_status(AppState& state);
void cmd_remove_gpu_pack(AppState& state);

inline constexpr CommandRow setup_commands[] = {
    command<cmd_setup_status>("setup_status", Mode::Task),
    command<cmd_self_updatable>("self_updatable", Mode::Task),
    command<cmd_run_setup>("run_setup", Mode::Task),
    command<cmd_cancel_setup>("cancel_setup", Mode::Task),
    command<cmd_update_yt_dlp>("update_yt_dlp", Mode::Task),
    command<cmd_gpu_status>("gpu_status", Mode::Task),
    command<cmd_install_gpu_pack>("install_gpu_pack", Mode::Task),
    command<cmd_cancel_gpu_install>("cancel_gpu_install", Mode::Task),
    command<cmd_remove_gpu_pack>("remove_gpu_pack", Mode::Task),
};

}  // namespace larkspool::desktop
