#pragma once
// Annotations files and the annotations service, streamer cards and their index.
// One row a command; once a command is built its row names its function (command.h).
#include "apps/desktop/command.h"

namespace larkspool_lib {

inline constexpr CommandRow annotation_commands[] = {
    not_built("import_annotations_file"),
    not_built("check_annotations"),
    not_built("check_library_annotations"),
    not_built("annotations_offer"),
    not_built("fetch_annotations"),
    not_built("vod_annotations"),
    not_built("streamer_card"),
    not_built("streamer_index"),
};

}  // namespace larkspool_lib
