#pragma once
// First-run setup of the tools and the speech model, yt-dlp updates, the GPU add-on and
// whether the program may update itself.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow setup_commands[] = {
    not_built("setup_status"),
    not_built("self_updatable"),
    not_built("run_setup"),
    not_built("cancel_setup"),
    not_built("update_yt_dlp"),
    not_built("gpu_status"),
    not_built("install_gpu_pack"),
    not_built("cancel_gpu_install"),
    not_built("remove_gpu_pack"),
};

}  // namespace larkspool_lib
