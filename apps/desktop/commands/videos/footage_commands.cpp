// The interface's footage commands: its size, clearing it, and a picture of a VOD.
#include <sys/stat.h>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/runtime.h"
#include "core/media/frames.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {
constexpr uint32_t widest_frame = 960;
}

uint64_t cmd_footage_bytes(AppState& state) {
  return TaskRuntime::get().blocking([&] {
    uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(larkspool::footage_folder(state.folders), ec), end;
    // A folder that can't be opened gives 0, and an error midway ends the walk with the sum so
    // far.
    for (; !ec && it != end; it.increment(ec)) {
      // `lstat` doesn't follow links, so a symbolic link adds nothing, and neither does a
      // subfolder.
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += uint64_t(st.st_size);
    }
    return total;
  });
}

void cmd_clear_footage(AppState& state) {
  TaskRuntime::get().blocking([&] { sweep_footage(state, true); });
}

Bytes cmd_vod_frame(AppState& state, int64_t vod_id, double at, uint64_t width) {
  return TaskRuntime::get().blocking([&] {
    // The lookup takes a range, so a single moment is asked for as one millisecond. Only this step
    // holds the library's lock; ffmpeg runs after it is released.
    std::optional<FootageSource> source = larkspool::run_unpoisoned(
        state.write_library, [&](larkspool::Library& lib) { return find_footage(state, lib, vod_id, at, at + 0.001); });
    std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
    if (!source || !ffmpeg) return Bytes{};
    try {
      // The width is capped before it is narrowed, since a value over 32 bits would otherwise
      // wrap. The offset turns VOD time into file time: 130 with an offset of 120 is 10 seconds
      // into the file.
      return Bytes{larkspool::frame_to_jpeg(*ffmpeg, source->path, uint32_t(std::min<uint64_t>(width, widest_frame)),
                                            at - source->offset, *state.clock)};
    } catch (const std::exception&) {
      return Bytes{};  // no picture there
    }
  });
}

}  // namespace larkspool::desktop
