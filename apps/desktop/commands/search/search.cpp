#include "apps/desktop/commands/search/search.h"

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/search/searcher.h"
#include "shell/app.h"
#include "shell/args.h"
#include "core/text.h"

namespace larkspool_lib {

using larkspool::Json;

namespace {
constexpr std::string_view kCommand = "search";
}

larkspool::SearchFilter read_search_filter(const Json& filter) {
  if (!filter.is_object())
    throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text(
        kCommand, "filter", larkspool::fill_text(larkspool::desktop_texts::expected_object, {larkspool::json_unexpected(filter)})));
  // The filter's members read like arguments of their own.
  larkspool::shell::InvokeRequest members;
  members.command = std::string(kCommand);
  members.args = filter;
  using larkspool::shell::read_optional_arg;
  larkspool::SearchFilter f;
  f.vod_id = read_optional_arg<int64_t>(members, "vod_id");
  f.speech = read_optional_arg<bool>(members, "speech").value_or(true);
  f.chat = read_optional_arg<bool>(members, "chat").value_or(true);
  f.within = read_optional_arg<double>(members, "within");
  f.from = read_optional_arg<std::string>(members, "from");
  return f;
}

Json cmd_search(AppState& state, std::string query, Json filter, bool typed) {
  larkspool::SearchFilter f = read_search_filter(filter);
  Searcher& searcher = state.search_connection;
  larkspool::SearchOutcome outcome = TaskRuntime::get().blocking([&] {
    return larkspool::run_search(searcher.search_library, *searcher.search_generation, query, f, typed);
  });
  if (std::holds_alternative<larkspool::SearchOvertaken>(outcome))
    throw larkspool::Error(std::string(larkspool::desktop_texts::search_overtaken));
  return larkspool::search_results_json(std::get<larkspool::SearchResults>(outcome));
}

}  // namespace larkspool_lib
