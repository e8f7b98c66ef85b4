#include "apps/desktop/commands/clips/clipboard_cuts.h"

#include <algorithm>

namespace larkspool_lib {

std::vector<std::filesystem::path> clipboard_files(AppState& state) {
  std::vector<std::filesystem::path> out;
  auto board = state.app_clipboard.lock();
  if (!*board) return out;
  for (const auto& entry : (*board)->entries) {
    if (!entry.is_object()) continue;
    auto render = entry.find("copied_render");
    if (render == entry.end() || !render->is_object()) continue;
    auto file = render->find("file_path");
    if (file != render->end() && file->is_string()) out.emplace_back(file->get<std::string>());
  }
  return out;
}

void note_cut_ids(AppState& state, const std::vector<int64_t>& ids) {
  auto board = state.app_clipboard.lock();
  if (!*board) return;
  auto& cut = (*board)->cut;
  for (int64_t id : ids)
    if (std::find(cut.begin(), cut.end(), id) == cut.end()) cut.push_back(id);
}

}  // namespace larkspool_lib
