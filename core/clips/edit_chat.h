#pragma once
// An edit's chat on the edit's own time line: the played parts of its pieces laid end to
// end from 0, each part's chat taken from its VOD and moved by the part's offset. Every
// line carries its VOD's platform.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/db/library.h"
#include "core/rows/chat.h"
#include "core/rows/chat_overview.h"

namespace larkspool {

// Per range on the edit: at most `cap` lines, each once (at its first use) in play order,
// and the total of every overlap's lines, repeats included.
std::vector<ChatWindow> edit_chat_windows(const Library& lib, int64_t edit,
                                          const std::vector<std::pair<double, double>>& ranges, int64_t cap);
// The count and histogram over every kept span; a stretch used twice counts twice.
ChatOverview edit_chat_overview(const Library& lib, int64_t edit, double duration, uint64_t bins, bool with_events);

}  // namespace larkspool
