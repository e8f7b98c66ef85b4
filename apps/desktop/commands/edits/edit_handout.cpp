#include "apps/desktop/commands/edits/edit_handout.h"

#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/clips/handouts.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/clips/render_state.h"
#include "core/error.h"
#include "core/guarded.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

bool regular_file(const std::optional<std::string>& path) {
  std::error_code ec;
  return path && fs::is_regular_file(fs::path(*path), ec);
}

void show(larkspool::shell::AppHandle app, const fs::path& file) {
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  app.show_item_in_folder(ec ? file : absolute);
}

}  // namespace

fs::path edit_file_for_drag(AppState& state, int64_t edit) {
  larkspool::ClipEncoding wanted = current_clip_encoding(state.folders);
  bool mov = larkspool::is_editing_codec(wanted.codec);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto render = larkspool::render_state(lib, edit, wanted);
    if (!render) throw Error(std::string(larkspool::clips_texts::edit_gone));
    // Whatever the render's status, a file still there is the edit as last made.
    if (!regular_file(render->file_path)) throw Error(std::string(texts::edit_not_rendered));
    std::string name = larkspool::clip_handout_name(lib, mov, edit);
    return larkspool::handout_file_name(state.folders.storage, edit, *render->file_path, name);
  });
}

void mark_handed_out(AppState& state, int64_t clip, const fs::path& handed) {
  larkspool::run_unpoisoned(
      state.write_library, [&](Library& lib) { larkspool::note_handed_out(lib, state.folders.storage, clip, handed); });
}

fs::path edit_handout_to_show(AppState& state, int64_t edit) {
  fs::path handed = edit_file_for_drag(state, edit);
  mark_handed_out(state, edit, handed);
  return handed;
}

fs::path clip_handout_to_show(AppState& state, int64_t clip) {
  bool mov = larkspool::is_editing_codec(current_clip_encoding(state.folders).codec);
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto found = larkspool::get_clip(lib, clip);
    if (!found || !regular_file(found->file_path)) throw Error(std::string(texts::clip_file_not_made));
    std::string name = larkspool::clip_handout_name(lib, mov, clip);
    fs::path handed = larkspool::handout_file_name(state.folders.storage, clip, *found->file_path, name);
    larkspool::note_handed_out(lib, state.folders.storage, clip, handed);
    return handed;
  });
}

void cmd_show_edit(AppState& state, larkspool::shell::AppHandle app, int64_t id) {
  TaskRuntime::get().blocking([&] { show(app, edit_handout_to_show(state, id)); });
}

void cmd_show_clip(AppState& state, larkspool::shell::AppHandle app, int64_t id) {
  TaskRuntime::get().blocking([&] { show(app, clip_handout_to_show(state, id)); });
}

}  // namespace larkspool::desktop
