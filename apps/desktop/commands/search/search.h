#pragma once
// The search command: one query of the search language over the library's transcripts and
// chat, on the search's own connection (never the library's lock or the readers'). A typed
// search that a newer typed one overtakes answers "overtaken by a newer search", the one
// rejection the interface compares.
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/search/search.h"

namespace larkspool::desktop {

// `filter` is the page's {vodId, speech, chat, within, from} (arguments.h).
JsonText cmd_search(AppState& state, std::string query, larkspool::SearchFilter filter, bool typed);

// Reads the VODs' id windows ahead on a thread of their own, unless that runs already: at
// start, and after each search (whose look at the library may have dropped some). It gives
// way to every search.
void learn_search_windows_later(AppState& state);

inline constexpr CommandRow search_commands[] = {
    command<cmd_search>("search", Mode::Task, arg<std::string>("query"), arg<larkspool::SearchFilter>("filter"),
                        arg<bool>("typed")),
};

}  // namespace larkspool::desktop
