/*
 * Reads and updates the clipboard's copied files and cut list; the functions that take the state
 * hold the clipboard's lock until they return.
 */
#include "apps/desktop/commands/clips/clipboard_cuts.h"

#include <algorithm>

namespace larkspool::desktop {
namespace fs = std::filesystem;

std::vector<fs::path> clipboard_files(AppState& state) {
  std::vector<fs::path> out;
  auto board = state.app_clipboard.lock();
  if (!*board) return out;
  // Entries without a render add nothing, so the result can be shorter than the list of entries.
  for (const larkspool::ClipboardEntry& entry : (*board)->entries)
    if (entry.render) out.emplace_back(entry.render->file_path);
  return out;
}

bool backs_a_copy(const std::vector<fs::path>& files, const std::string& path) {
  return std::find(files.begin(), files.end(), fs::path(path)) != files.end();
}

void note_cut_ids(AppState& state, const std::vector<int64_t>& ids) {
  auto board = state.app_clipboard.lock();
  if (!*board) return;
  for (int64_t id : ids)
    if (std::find((*board)->cut.begin(), (*board)->cut.end(), id) == (*board)->cut.end()) (*board)->cut.push_back(id);
}

bool is_cut_for_clipboard(AppState& state, int64_t clip) {
  auto board = state.app_clipboard.lock();
  // Content is tested for first, as the clipboard may hold none.
  return *board && std::find((*board)->cut.begin(), (*board)->cut.end(), clip) != (*board)->cut.end();
}

}  // namespace larkspool::desktop
