// libFuzzer target: any line typed into the search box is tokenized, parsed, checked and
// expanded without a crash, within the limits, into a tree that keeps its shape rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json.h"
#include "core/search/fold.h"
#include "core/search/query.h"

using namespace larkspool;

namespace {

// Aborting, unlike assert(), still works with NDEBUG set, and libFuzzer records the input that
// caused it.
void check(bool ok) {
  if (!ok) std::abort();
}

void check_tree(const QueryNode& n, int depth) {
  using K = QueryNode::Kind;
  // The root is depth 0, so 1,000 levels pass and the next aborts, which also bounds this
  // recursion.
  check(depth < 1000);
  switch (n.kind) {
    case K::Or:
    case K::And:
      check(n.items.size() >= 2);
      for (const auto& it : n.items) {
        // Nested nodes of one kind must be flattened: three alternatives are one Or with three
        // items, not an Or inside an Or.
        check(it.kind != n.kind);
        check_tree(it, depth + 1);
      }
      break;
    case K::Phrase:
      check(n.items.empty());
      check(!fold_text(n.text).empty());
      break;
    case K::Not:
      // Only a single phrase can be negated, not a group or a filter. The size is tested first, so
      // items[0] exists.
      check(n.items.size() == 1 && n.items[0].kind == K::Phrase);
      check_tree(n.items[0], depth + 1);
      break;
    case K::Filter:
      check(n.items.empty());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& w : fold_text(text)) check(!w.empty());
  QueryPlan plan = plan_query(text, std::nullopt);
  check(plan.alternatives.size() <= MAX_ALTERNATIVES);
  // Holds both ways: no refusal without an error, and no error on an accepted plan.
  check(plan.refused == plan.echo.error.has_value());
  if (plan.refused) check(plan.alternatives.empty());
  if (plan.echo.tree) {
    check_tree(*plan.echo.tree, 0);
    if (!plan.refused) check(!plan.alternatives.empty());
  }
  for (const auto& a : plan.alternatives)
    for (const auto& t : a.terms) {
      check(!t.words.empty());
      // Words and pieces are parallel lists, one piece for each word.
      check(t.words.size() == t.pieces.size());
    }
  std::string json = write_json(parsed_query_json(plan.echo));
  check(!json.empty() && json.front() == '{');
  return 0;
}
