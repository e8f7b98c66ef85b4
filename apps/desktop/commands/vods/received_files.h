#pragma once
// Files on this computer as VODs of the platform "local". A picked file stays where it lies;
// a file handed over by another program is moved to the library's name for it,
// media/received/{id}.{ext}. Either way the file is checked with ffmpeg first, and a file
// inside the library's own data is refused unless it was received there.
// Guarantees: a failure before the VOD is inserted changes nothing; after it, the VOD always
// reads a file that exists (a failed move leaves it reading the arrival path, and a failure
// once the file moved puts the file back there); moves never replace an existing file.
#include <filesystem>
#include <string>
#include <utility>

#include "apps/desktop/app_state.h"
#include "core/clock.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {

std::pair<larkspool::Vod, bool> attach_received_source(AppState& state, const std::string& path, bool received,
                                                       const larkspool::Clock& clock);

// A hard link at the target, then the source removed; a rename when linking is not possible.
// Fails when the target exists.
void move_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace larkspool::desktop
