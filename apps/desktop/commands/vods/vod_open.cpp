// A VOD's file handed to the desktop: opened with its default program, or shown in the file
// manager, on the blocking pool. The library's lock is held only to read; the desktop is
// asked with no lock held.
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/guarded.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

fs::path file_to_open(AppState& state, int64_t id) {
  std::optional<larkspool::Vod> vod =
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::get_vod(lib, id); });
  if (!vod || !vod->source_path) throw larkspool::Error(std::string(texts::not_a_local_file));
  fs::path file(*vod->source_path);
  if (!larkspool::media_type_of(file)) throw larkspool::Error(std::string(texts::only_media_opens));
  return file;
}

fs::path file_to_show(AppState& state, int64_t id) {
  std::optional<fs::path> shown =
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) -> std::optional<fs::path> {
        if (auto file = larkspool::vod_source_file(lib, id)) return fs::path(*file);
        if (!larkspool::get_vod(lib, id)) return std::nullopt;
        // A download still running shows the piece that has come so far.
        return larkspool::largest_part_file(state.folders.storage, id);
      });
  if (!shown) throw larkspool::Error(std::string(texts::no_local_file));
  return *shown;
}

void cmd_open_file(AppState& state, larkspool::shell::AppHandle app, int64_t id) {
  TaskRuntime::get().blocking([&] { app.open_with_default_program(file_to_open(state, id)); });
}

void cmd_show_file(AppState& state, larkspool::shell::AppHandle app, int64_t id) {
  TaskRuntime::get().blocking([&] { app.show_item_in_folder(file_to_show(state, id)); });
}

}  // namespace larkspool::desktop
