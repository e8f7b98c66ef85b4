#pragma once
// The search command: one query of the search language over the library's transcripts and
// chat, on the search's own connection (never the library's lock or the readers'). A typed
// search that a newer typed one overtakes answers "overtaken by a newer search", the one
// rejection the interface compares.
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/search/search.h"

namespace larkspool_lib {

// The `filter` argument: vodId, speech, chat, within, from; other keys are ignored, a value
// of the wrong type is an argument error naming its key.
larkspool::SearchFilter read_search_filter(const larkspool::Json& filter);

larkspool::Json cmd_search(AppState& state, std::string query, larkspool::Json filter, bool typed);

inline constexpr CommandRow search_commands[] = {
    command<cmd_search>("search", Mode::Task, {"query", "filter", "typed"}),
};

}  // namespace larkspool_lib
