// Filter values and expansion: a checked tree into the flat alternatives a search runs.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/search/fold.h"
#include "core/search/messages.h"
#include "core/search/query.h"
#include "core/search/query_internal.h"
#include "core/text.h"

namespace larkspool {

using namespace query_detail;

namespace {

using NK = QueryNode::Kind;

// True for empty text too, so finite_number tests for that itself. Letting only digits and points
// through keeps signs, exponents and words such as inf away from parse_double.
bool digits_and_points(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

std::optional<double> finite_number(std::string_view s) {
  if (s.empty() || !digits_and_points(s)) return std::nullopt;
  auto v = parse_double(s);
  // Digits alone can still spell a number too large for a double, hence the finite test.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Collects filters depth first, left to right, at any nesting. The pointers refer into the tree,
// which must outlive the list.
void walk_filters(const QueryNode& n, std::vector<const QueryNode*>& out) {
  if (n.kind == NK::Filter) {
    out.push_back(&n);
    return;
  }
  for (const auto& it : n.items) walk_filters(it, out);
}

}  // namespace

// Quotes only switch whether a comma splits and are dropped themselves; names are trimmed and
// empty ones vanish. The value "Lee, Ann", bob,, gives two names: Lee, Ann and bob.
std::vector<std::string> parse_from_names(std::string_view value) {
  std::vector<std::string> names;
  std::string cur;
  bool quoted = false;
  auto finish = [&] {
    std::string t = trim_white(cur);
    if (!t.empty()) names.push_back(std::move(t));
    cur.clear();
  };
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      finish();
    } else {
      cur += c;
    }
  }
  finish();
  return names;
}

QueryResult<std::pair<bool, bool>> parse_in_filter(std::string_view value) {
  std::string v = unicode_lower(value);
  if (v == "audio") return std::pair{true, false};
  if (v == "chat") return std::pair{false, true};
  return fill(search_texts::bad_in, {value});
}

// Takes three forms, all giving seconds: up to three parts split by colons, a plain number, or
// numbers with the units h, m and s. Anything else, empty text included, gives nullopt.
std::optional<double> parse_time_filter(std::string_view value) {
  std::string v = unicode_lower(trim_white(value));
  if (v.find(':') != std::string::npos) {
    std::vector<std::string_view> parts;
    size_t a = 0;
    for (;;) {
      size_t c = v.find(':', a);
      parts.push_back(std::string_view(v).substr(a, c == std::string::npos ? std::string::npos : c - a));
      if (c == std::string::npos) break;
      a = c + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    double total = 0;
    for (auto p : parts) {
      auto n = finite_number(p);
      if (!n) return std::nullopt;
      // Each part shifts the earlier ones up by a factor of 60: 1:02:30 goes 1, 62, 3750. Parts
      // are not held below 60, so 0:90 is 90.
      total = total * 60 + *n;
    }
    if (!std::isfinite(total)) return std::nullopt;
    return total;
  }
  if (digits_and_points(v)) return finite_number(v);
  double total = 0;
  // Starts at infinity so that any first unit passes the order test below.
  double last_unit = INFINITY;
  size_t i = 0;
  while (i < v.size()) {
    size_t b = i;
    while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) ++i;
    auto n = finite_number(std::string_view(v).substr(b, i - b));
    // Once units are used each number needs its own, so 1h30 is refused.
    if (!n || i >= v.size()) return std::nullopt;
    double unit;
    switch (v[i]) {
      case 'h':
        unit = 3600;
        break;
      case 'm':
        unit = 60;
        break;
      case 's':
        unit = 1;
        break;
      default:
        return std::nullopt;
    }
    // Units must strictly shrink, which also bars repeats: 1h30m is 3600 + 1800 = 5400, but 30m1h
    // and 5m5m are refused.
    if (unit >= last_unit) return std::nullopt;
    last_unit = unit;
    ++i;
    total += *n * unit;
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

// Looks at filters anywhere in the tree, also inside Or branches. The last good within counts, but
// one bad filter refuses the whole query; of several bad ones the last is reported.
QueryResult<std::optional<double>> check_filters(const QueryNode& tree) {
  std::vector<const QueryNode*> filters;
  walk_filters(tree, filters);
  std::optional<double> within;
  std::optional<QueryMessage> bad;
  for (const QueryNode* f : filters) {
    if (f->text.empty()) continue;
    switch (f->key) {
      case FilterKey::Within: {
        auto v = parse_time_filter(f->text);
        // The length must be above zero and may be exactly 3600 seconds.
        if (!v || !(*v > 0)) bad = message(search_texts::bad_within);
        else if (*v > 3600) bad = message(search_texts::within_too_long);
        else within = *v;
        break;
      }
      case FilterKey::In: {
        auto r = parse_in_filter(f->text);
        if (auto* m = query_message(r)) bad = *m;
      } break;
      case FilterKey::After:
      case FilterKey::Before:
        if (!parse_time_filter(f->text)) {
          auto k = filter_key_name(f->key);
          bad = fill(search_texts::bad_time, {k, k, k, k});
        }
        break;
      case FilterKey::From:
        break;
    }
  }
  if (bad) return *bad;
  return within;
}

SearchTerm make_term(std::string_view text, bool prefix) {
  SearchTerm t;
  t.prefix = prefix;
  for (auto& w : fold_text_with_sources(text)) {
    t.words.push_back(std::move(w.word));
    // begin and end index the text as typed, so piece i is the unfolded spelling of word i; the
    // two lists must stay the same length.
    t.pieces.emplace_back(text.substr(w.begin, w.end - w.begin));
  }
  return t;
}

QueryResult<Alternative> parse_filter_value(FilterKey key, std::string_view value) {
  Alternative a;
  // An empty value sets nothing, so the filter puts no limit on the alternative.
  if (value.empty()) return a;
  switch (key) {
    case FilterKey::From:
      a.from = parse_from_names(value);
      break;
    case FilterKey::In: {
      auto r = parse_in_filter(value);
      if (auto* m = query_message(r)) return *m;
      auto [audio, chat] = std::get<std::pair<bool, bool>>(r);
      a.sources = Sources{audio, chat};
      break;
    }
    // Alternative has no field for within: it belongs to the whole query, and check_filters
    // returns it.
    case FilterKey::Within:
      break;
    case FilterKey::After:
    case FilterKey::Before: {
      auto v = parse_time_filter(value);
      auto k = filter_key_name(key);
      if (!v) return fill(search_texts::bad_time, {k, k, k, k});
      (key == FilterKey::After ? a.after : a.before) = *v;
      break;
    }
  }
  return a;
}

namespace {

// Adds b to m in place: the terms and names of both, either's sources, the later after and
// the earlier before.
void merge_into(Alternative& m, const Alternative& b) {
  m.terms.insert(m.terms.end(), b.terms.begin(), b.terms.end());
  m.not_terms.insert(m.not_terms.end(), b.not_terms.begin(), b.not_terms.end());
  m.from.insert(m.from.end(), b.from.begin(), b.from.end());
  // Sources widen where time bounds narrow: in:audio in:chat allows both. A side that names none
  // leaves the other's choice alone.
  if (m.sources && b.sources)
    m.sources = Sources{m.sources->audio || b.sources->audio, m.sources->chat || b.sources->chat};
  else if (b.sources) m.sources = b.sources;
  if (m.after && b.after) m.after = std::max(*m.after, *b.after);
  else if (b.after) m.after = b.after;
  if (m.before && b.before) m.before = std::min(*m.before, *b.before);
  else if (b.before) m.before = b.before;
}

}  // namespace

Alternative merge_alternatives(const Alternative& a, const Alternative& b) {
  Alternative m = a;
  merge_into(m, b);
  return m;
}

// Flattens the tree bottom up: Or strings the lists of its items together, And pairs every
// alternative so far with every one of the next item. (a OR b) AND (c OR d) gives ac, ad, bc, bd.
// A message from any branch ends the expansion.
QueryResult<std::vector<Alternative>> expand_query(const QueryNode& tree) {
  auto too_many = [] { return fill(search_texts::too_many_alternatives, {std::to_string(MAX_ALTERNATIVES)}); };
  switch (tree.kind) {
    case NK::Phrase: {
      Alternative a;
      a.terms.push_back(make_term(tree.text, tree.prefix));
      return std::vector<Alternative>{std::move(a)};
    }
    case NK::Not: {
      Alternative a;
      a.not_terms.push_back(make_term(tree.items.at(0).text, false));
      return std::vector<Alternative>{std::move(a)};
    }
    case NK::Filter: {
      auto r = parse_filter_value(tree.key, tree.text);
      if (auto* m = query_message(r)) return *m;
      return std::vector<Alternative>{std::get<Alternative>(std::move(r))};
    }
    case NK::Or: {
      std::vector<Alternative> out;
      for (const auto& it : tree.items) {
        auto r = expand_query(it);
        if (auto* m = query_message(r)) return *m;
        auto& list = std::get<std::vector<Alternative>>(r);
        for (auto& a : list) out.push_back(std::move(a));
        // Exactly MAX_ALTERNATIVES passes; testing after each item stops a wide Or early.
        if (out.size() > MAX_ALTERNATIVES) return too_many();
      }
      return out;
    }
    case NK::And: {
      // One empty alternative is the neutral start, since merging into it gives the other side
      // unchanged. Starting from none would leave every product empty.
      std::vector<Alternative> out(1);
      for (const auto& it : tree.items) {
        auto r = expand_query(it);
        if (auto* m = query_message(r)) return *m;
        auto& list = std::get<std::vector<Alternative>>(r);
        // Tested before the product is built: 8 times 8 is 64 and passes, 13 times 5 is 65 and is
        // refused.
        if (out.size() * list.size() > MAX_ALTERNATIVES) return too_many();
        if (list.size() == 1) {
          // Joined in place: copying what is gathered so far for every atom would make a
          // long chain quadratic. Copies happen only when the count grows, so at most
          // log2(MAX_ALTERNATIVES) times.
          for (auto& a : out) merge_into(a, list[0]);
          continue;
        }
        std::vector<Alternative> next;
        next.reserve(out.size() * list.size());
        for (const auto& a : out)
          for (const auto& b : list) next.push_back(merge_alternatives(a, b));
        out = std::move(next);
      }
      return out;
    }
  }
  return std::vector<Alternative>{};
}

}  // namespace larkspool
