#pragma once
// Updating yt-dlp on request: its signed checksum list is checked first, the build is
// downloaded only when the installed one differs from the signed digest, and a build that
// is not newer than the installed one (an older list replayed) is refused. An installed
// build whose version can't be read (it doesn't run, or prints none) is simply replaced.
#include <filesystem>
#include <string>

#include "core/events.h"
#include "core/setup/manifest.h"

namespace larkspool {

// The sentence for the user: updated, or already up to date. Progress goes out as
// "yt-dlp-progress".
std::string update_ytdlp(const SetupEnv& env, const std::filesystem::path& bin, EventSink events);

// "2025.06.30" is older than "2025.07.01": dot-separated numbers compared in order, a
// missing part counting as 0; none when either is not such a version.
std::optional<bool> version_is_newer(std::string_view candidate, std::string_view installed);

}  // namespace larkspool
