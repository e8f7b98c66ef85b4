#pragma once
// What a previous run left in the storage folder, cleared at start before anything else
// uses it: preview and embed folders, footage work files, partial downloads and drop
// folders, the work files of cuts and renders, received files no VOD plays, media and peaks
// files of VODs that are gone. Names,
// file kinds and the library's rows decide, never a file's age or content. Failures are
// ignored: a file that stays is swept at the next start.
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "core/db/library.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

using KeepSet = std::set<fs::path>;  // canonical paths of the VODs' own files

// In `folder`: ".part" files and ".dragndrop-" folders go; with a keep set, so does every
// other regular file whose name does not begin with "." and that is not kept.
void sweep_partials(const fs::path& folder, const std::optional<KeepSet>& keep);

// A file name's id: a decimal that fits a signed 64-bit number, one leading sign allowed.
std::optional<int64_t> whole_id(std::string_view text);

// The whole start-up sweep on the library the set-up opened, before it is shared. Also
// fills a VOD's missing channel identity from its info file.
void sweep_at_start(const larkspool::Library& lib);

}  // namespace larkspool::desktop
