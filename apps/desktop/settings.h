#pragma once
// The settings record, the kept choices of the interface, playable formats and the
// library's storage sizes.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow settings_commands[] = {
    not_built("data_dir"),
    not_built("open_data_dir"),
    not_built("get_settings"),
    not_built("kept_choices", Mode::Inline),
    not_built("keep_choice"),
    not_built("set_settings"),
    not_built("missing_clip_codecs"),
    not_built("reset_settings"),
    not_built("cache_size"),
    not_built("media_size"),
    not_built("set_playable"),
    not_built("clear_cache"),
};

}  // namespace larkspool_lib
