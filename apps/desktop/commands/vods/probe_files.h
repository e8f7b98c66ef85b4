#pragma once
// The probe files link lookups have yt-dlp write: work/probe-{n}.json, n the lookup's time in
// nanoseconds since 1970 (0 before it). Every lookup of a run gets a name of its own, even two
// in one tick of a coarse clock.
#include <filesystem>

#include "core/clock.h"

namespace larkspool::desktop {

std::filesystem::path new_probe_path(const std::filesystem::path& storage, const larkspool::Clock& clock);

}  // namespace larkspool::desktop
