#pragma once
// What the clip commands and undo ask of the program's clipboard: the rendered files its
// copied clips carry (a clip backing one is hidden rather than deleted, so the copy stays
// good), and the list of clips cut for it. Each takes the clipboard's lock alone, briefly.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/desktop/app_state.h"

namespace larkspool::desktop {

// In entry order; empty while the clipboard holds nothing.
std::vector<std::filesystem::path> clipboard_files(AppState& state);
// Whether the path is one of them, compared component by component.
bool backs_a_copy(const std::vector<std::filesystem::path>& files, const std::string& path);
// Appends each id not listed yet; nothing while the clipboard holds nothing.
void note_cut_ids(AppState& state, const std::vector<int64_t>& ids);
// Whether the clipboard holds content that lists the clip as cut.
bool is_cut_for_clipboard(AppState& state, int64_t clip);

}  // namespace larkspool::desktop
