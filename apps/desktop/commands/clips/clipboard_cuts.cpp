#include "apps/desktop/commands/clips/clipboard_cuts.h"

#include <algorithm>

namespace larkspool_lib {
namespace fs = std::filesystem;

std::vector<fs::path> clipboard_files(AppState& state) {
  std::vector<fs::path> out;
  auto board = state.app_clipboard.lock();
  if (!*board) return out;
  for (const larkspool::Json& entry : (*board)->entries) {
    if (!entry.is_object()) continue;
    auto render = entry.find("copied_render");
    if (render == entry.end() || !render->is_object()) continue;
    auto file = render->find("file_path");
    if (file != render->end() && file->is_string()) out.emplace_back(file->get<std::string>());
  }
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
  return *board && std::find((*board)->cut.begin(), (*board)->cut.end(), clip) != (*board)->cut.end();
}

}  // namespace larkspool_lib
