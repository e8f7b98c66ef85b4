#pragma once
// The two small looks at the program's clipboard that cutting clips needs: the rendered
// files its copied clips carry (a clip backed by one is hidden, not deleted, so a paste can
// still use its file), and the list of clips cut for it. Each holds the clipboard's lock only
// for its own copy or append.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/desktop/app_state.h"

namespace larkspool_lib {

// The file paths of the entries that carry one, in entry order; none while it is empty.
std::vector<std::filesystem::path> clipboard_files(AppState& state);
// Each id its cut list lacks, appended in order; nothing while the clipboard is empty.
void note_cut_ids(AppState& state, const std::vector<int64_t>& ids);

}  // namespace larkspool_lib
