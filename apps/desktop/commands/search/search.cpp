#include "apps/desktop/commands/search/search.h"

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/search/searcher.h"

namespace larkspool::desktop {

JsonText cmd_search(AppState& state, std::string query, larkspool::SearchFilter filter, bool typed) {
  Searcher& searcher = state.search_connection;
  larkspool::SearchOutcome outcome = TaskRuntime::get().blocking([&] {
    return larkspool::run_search(searcher.search_library, *searcher.search_generation, query, filter, typed);
  });
  if (std::holds_alternative<larkspool::SearchOvertaken>(outcome))
    throw larkspool::Error(std::string(larkspool::desktop_texts::search_overtaken));
  return JsonText{larkspool::search_results_text(std::get<larkspool::SearchResults>(outcome))};
}

}  // namespace larkspool::desktop
