#pragma once
// Where the media server finds a VOD's file: the VOD's row read on a connection of the
// server's own. The player asks for a range about every megabyte it plays; on the library's
// lock each ask would wait for whatever write holds it (a chat's messages saved, a stretch's
// lines stored) and playback would stall behind it, and on the readers' connection it would
// wait for a listing. A reading connection sees every change once it is committed, which is
// before the page is told of it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/db/library.h"

namespace larkspool {

// The media server's `vod_file` over `reading` (the library opened for reading, without the
// large cache of the search's connections: a lookup reads one row): vod_source_file, one
// lookup at a time. A database failure throws.
std::function<std::optional<std::filesystem::path>(int64_t vod)> vod_files_reader(Library reading);

}  // namespace larkspool
