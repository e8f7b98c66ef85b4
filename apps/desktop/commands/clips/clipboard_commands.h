#pragma once
// Copy and paste through the program's own clipboard. A copy reads through the read-only
// connection and replaces the clipboard whole only when every item was copied and
// described; the clips cut for the content it replaces are then deleted under the library's
// lock. A paste goes on only while the system clipboard still holds the text the page wrote
// for the last copy; otherwise it answers null and pastes nothing. The clipboard's lock is
// never held together with the library's.
#include <cstdint>
#include <optional>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/arguments.h"
#include "core/json.h"

namespace larkspool::desktop {

larkspool::Json cmd_copy_items(AppState& state, PutItems items);
void cmd_copied_text(AppState& state, std::string text);
larkspool::Json cmd_paste_items(AppState& state, Doc target, bool bar, std::optional<double> at,
                                std::optional<int64_t> after, std::string text);

}  // namespace larkspool::desktop
