// The names and text helpers every step shares, and the steps of a plan in their order.
#include "core/search/query.h"

#include "core/search/fold.h"
#include "core/search/messages.h"
#include "core/search/query_internal.h"
#include "core/text.h"

namespace larkspool {

namespace query_detail {

QueryMessage fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  return QueryMessage{fill_text(tmpl, args)};
}

QueryMessage message(std::string_view text) { return QueryMessage{std::string(text)}; }

// One forward pass by whole characters notes where the first non-white one starts and the last one
// ends, so white space inside stays: "  a b " gives first 2 and last_end 5, hence "a b".
std::string trim_white(std::string_view s) {
  size_t a = 0;
  size_t first = std::string_view::npos, last_end = 0;
  while (a < s.size()) {
    size_t b = a;
    char32_t c = next_char(s, b);
    if (!is_white_space(c)) {
      if (first == std::string_view::npos) first = a;
      last_end = b;
    }
    a = b;
  }
  // Empty or all-white text stops here, since substr from npos would throw.
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, last_end - first));
}

}  // namespace query_detail

std::string_view filter_key_name(FilterKey k) {
  switch (k) {
    case FilterKey::From:
      return "from";
    case FilterKey::In:
      return "in";
    case FilterKey::Within:
      return "within";
    case FilterKey::After:
      return "after";
    case FilterKey::Before:
      return "before";
  }
  // Reached only by a value outside the enumerators above.
  return "from";
}

// Each step needs the result of the one before, and the first message ends the plan. Text that
// parses to no tree is not refused: it gives a plan without alternatives.
QueryPlan plan_query(std::string_view text, std::optional<double> filter_within) {
  QueryPlan plan;
  auto refuse = [&](std::string m) {
    plan.echo = ParsedQuery{};
    plan.echo.error = std::move(m);
    plan.refused = true;
    return plan;
  };
  // Checked before the text is read, so this message wins over one about the text; exactly 3600
  // passes.
  if (filter_within && *filter_within > 3600) return refuse(std::string(search_texts::within_too_long));
  auto tokens = tokenize_query(text);
  if (auto* m = query_message(tokens)) return refuse(m->text);
  auto parsed = parse_query(std::get<0>(tokens));
  if (auto* m = query_message(parsed)) return refuse(m->text);
  auto& tree = std::get<0>(parsed);
  if (tree) {
    auto checked = check_filters(*tree);
    if (auto* m = query_message(checked)) return refuse(m->text);
    plan.within = std::get<0>(checked);
  }
  // Made before the expansion, so that a query refused below still shows how it was read; refuse()
  // would replace that echo with an empty one.
  plan.echo = echo_query(tree, plan.within, std::nullopt);
  if (tree) {
    auto expanded = expand_query(*tree);
    if (auto* m = query_message(expanded)) {
      plan.echo.error = m->text;
      plan.refused = true;
      return plan;
    }
    plan.alternatives = std::move(std::get<0>(expanded));
  }
  return plan;
}

}  // namespace larkspool
