#pragma once
// Ending a cancelled stretch: its downloaded audio goes, what it transcribed up to `reached`
// stays as a done stretch (or the stretch goes), and a VOD left with no open stretch loses
// its working files. Used by the transcription threads and by the cancel commands for
// stretches no thread is working on.
#include <cstdint>
#include <filesystem>

#include "core/db/library.h"

namespace larkspool {

// A gone or done stretch needs nothing. A failing step's error is the result; the steps
// before it stay done.
void drop_stretch(Library& lib, const std::filesystem::path& storage, int64_t stretch_id);

}  // namespace larkspool
