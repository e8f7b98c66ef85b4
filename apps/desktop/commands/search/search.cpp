#include "apps/desktop/commands/search/search.h"

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/search/searcher.h"

namespace larkspool::desktop {

JsonText cmd_search(AppState& state, std::string query, larkspool::SearchFilter filter, bool typed) {
  Searcher& searcher = state.search_connection;
  larkspool::SearchOutcome outcome = TaskRuntime::get().blocking([&] {
    return larkspool::run_search(searcher.search_library, *searcher.search_generation, query, filter, typed,
                                 searcher.searches_waiting.get());
  });
  learn_search_windows_later(state);
  if (std::holds_alternative<larkspool::SearchOvertaken>(outcome))
    throw larkspool::Error(std::string(larkspool::desktop_texts::search_overtaken));
  return JsonText{larkspool::search_results_text(std::get<larkspool::SearchResults>(outcome))};
}

void learn_search_windows_later(AppState& state) {
  Searcher& searcher = state.search_connection;
  searcher.windows_asked->fetch_add(1);
  if (searcher.learning_windows->exchange(true)) return;
  try {
    state.background.start("search windows", [held = state.shared_from_this()] {
      Searcher& s = held->search_connection;
      for (;;) {
        const uint64_t asked = s.windows_asked->load();
        larkspool::learn_search_windows(s.search_library, *s.searches_waiting);
        s.learning_windows->store(false);
        // A search that ended meanwhile found this thread running: its ask is taken here,
        // unless another thread took it up since.
        if (s.windows_asked->load() == asked || s.learning_windows->exchange(true)) return;
      }
    });
  } catch (...) {
    // No thread to spare: the searches learn the windows as they go.
    searcher.learning_windows->store(false);
  }
}

}  // namespace larkspool::desktop
