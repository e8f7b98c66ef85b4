#include "core/search/query.h"

#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/search/fold.h"
#include "core/search/messages.h"
#include "core/text.h"

namespace larkspool {

namespace {

QueryMessage fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto it = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return QueryMessage{out};
}

QueryMessage message(std::string_view text) { return QueryMessage{std::string(text)}; }

std::optional<FilterKey> filter_key(std::string_view name) {
  std::string lower = unicode_lower(name);
  static constexpr FilterKey keys[] = {FilterKey::From, FilterKey::In, FilterKey::Within,
                                       FilterKey::After, FilterKey::Before};
  for (FilterKey k : keys)
    if (lower == filter_key_name(k)) return k;
  return std::nullopt;
}

// The key of a word "key:value", when the text before its first colon is one.
std::optional<FilterKey> word_key(std::string_view word) {
  size_t colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return filter_key(word.substr(0, colon));
}

bool ends_word(char32_t c) { return is_white_space(c) || c == '"' || c == '(' || c == ')'; }

class Lexer {
public:
  explicit Lexer(std::string_view t) : text_(t) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek() const {
    size_t i = pos_;
    return next_char(text_, i);
  }
  void advance() { next_char(text_, pos_); }
  size_t pos() const { return pos_; }
  std::string_view slice(size_t a, size_t b) const { return text_.substr(a, b - a); }

  // At a double quote: the text up to the next one; both consumed.
  std::optional<std::string> quoted() {
    size_t begin = pos_ + 1;
    size_t close = text_.find('"', begin);
    if (close == std::string_view::npos) return std::nullopt;
    pos_ = close + 1;
    return std::string(text_.substr(begin, close - begin));
  }

  template <class Stop>
  std::string_view run(Stop&& stop) {
    size_t begin = pos_;
    while (!at_end()) {
      size_t i = pos_;
      char32_t c = next_char(text_, i);
      if (stop(c)) break;
      pos_ = i;
    }
    return text_.substr(begin, pos_ - begin);
  }
  std::string_view word() { return run(ends_word); }

private:
  std::string_view text_;
  size_t pos_ = 0;
};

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
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, last_end - first));
}

}  // namespace

std::string_view filter_key_name(FilterKey k) {
  switch (k) {
    case FilterKey::From: return "from";
    case FilterKey::In: return "in";
    case FilterKey::Within: return "within";
    case FilterKey::After: return "after";
    case FilterKey::Before: return "before";
  }
  return "from";
}

std::string unicode_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  std::string out(s);
  if (ascii) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
  return out;
}

QueryResult<std::vector<QueryToken>> tokenize_query(std::string_view text) {
  using K = QueryToken::Kind;
  std::vector<QueryToken> out;
  Lexer lx(text);
  while (!lx.at_end()) {
    char32_t c = lx.peek();
    if (is_white_space(c)) {
      lx.advance();
      continue;
    }
    if (c == '"') {
      auto q = lx.quoted();
      if (!q) return message(search_text::quote_not_closed);
      out.push_back({K::Quoted, std::move(*q)});
      continue;
    }
    if (c == '(') {
      lx.advance();
      out.push_back({K::Open, {}});
      continue;
    }
    if (c == ')') {
      lx.advance();
      out.push_back({K::Close, {}});
      continue;
    }
    if (c == '-') {
      lx.advance();
      if (lx.at_end()) continue;
      char32_t n = lx.peek();
      if (is_white_space(n) || n == ')') continue;
      if (n == '"') {
        auto q = lx.quoted();
        if (!q) return message(search_text::quote_not_closed);
        out.push_back({K::MinusQuoted, std::move(*q)});
        continue;
      }
      if (n == '(') return message(search_text::minus_before_brackets);
      std::string_view w = lx.word();
      if (word_key(w)) return fill(search_text::minus_before_filter, {w});
      out.push_back({K::MinusWord, std::string(w)});
      continue;
    }
    size_t word_begin = lx.pos();
    std::string_view w = lx.word();
    if (w == "OR") {
      out.push_back({K::Or, {}});
      continue;
    }
    if (w == "AND") {
      out.push_back({K::And, {}});
      continue;
    }
    auto key = word_key(w);
    if (!key) {
      out.push_back({K::Word, std::string(w)});
      continue;
    }
    size_t after_colon = word_begin + w.find(':') + 1;
    if (*key == FilterKey::From) {
      // Names: quoted or bare, separated by commas right after a name.
      Lexer names(text);
      while (names.pos() < after_colon) names.advance();
      std::vector<std::string> list;
      bool comma = false;
      for (;;) {
        if (!names.at_end() && names.peek() == '"') {
          auto q = names.quoted();
          if (!q) return message(search_text::quote_not_closed);
          list.push_back(std::move(*q));
        } else {
          list.emplace_back(names.run([](char32_t ch) { return ends_word(ch) || ch == ','; }));
        }
        if (!names.at_end() && names.peek() == ',') {
          comma = true;
          names.advance();
          continue;
        }
        break;
      }
      std::string value;
      if (list.size() == 1 && list[0].find(',') == std::string::npos && !comma)
        value = list[0];
      else
        value = std::string(names.slice(after_colon, names.pos()));
      out.push_back({K::Filter, std::move(value), *key});
      lx = names;
      continue;
    }
    std::string value(w.substr(w.find(':') + 1));
    if (value.empty() && !lx.at_end() && lx.peek() == '"') {
      auto q = lx.quoted();
      if (!q) return message(search_text::quote_not_closed);
      value = std::move(*q);
    }
    out.push_back({K::Filter, std::move(value), *key});
  }
  return out;
}

namespace {

using K = QueryToken::Kind;
using NK = QueryNode::Kind;

// Joins items under one node of the kind, splicing nested ones of the same kind.
std::optional<QueryNode> join(NK kind, std::vector<QueryNode> items) {
  std::vector<QueryNode> flat;
  for (auto& it : items) {
    if (it.kind == kind) {
      for (auto& sub : it.items) flat.push_back(std::move(sub));
    } else {
      flat.push_back(std::move(it));
    }
  }
  if (flat.empty()) return std::nullopt;
  if (flat.size() == 1) return std::move(flat[0]);
  QueryNode n;
  n.kind = kind;
  n.items = std::move(flat);
  return n;
}

QueryNode phrase(std::string text, bool strict, bool prefix) {
  QueryNode n;
  n.kind = NK::Phrase;
  n.text = std::move(text);
  n.strict = strict;
  n.prefix = prefix;
  return n;
}

QueryNode not_of(QueryNode p) {
  QueryNode n;
  n.kind = NK::Not;
  n.items.push_back(std::move(p));
  return n;
}

class Parser {
public:
  explicit Parser(const std::vector<QueryToken>& t) : t_(t) {}

  std::optional<QueryNode> sequence() {
    std::vector<QueryNode> list;
    for (;;) {
      while (pos_ < t_.size() && (t_[pos_].kind == K::Or || t_[pos_].kind == K::And)) ++pos_;
      if (failed_ || pos_ >= t_.size() || t_[pos_].kind == K::Close) break;
      auto g = group();
      if (failed_) return std::nullopt;
      if (g) list.push_back(std::move(*g));
    }
    return join(NK::And, std::move(list));
  }

  size_t pos() const { return pos_; }
  const std::optional<QueryMessage>& failure() const { return failure_; }

private:
  bool next_is(K k) const { return pos_ < t_.size() && t_[pos_].kind == k; }
  bool at_stop() const { return pos_ >= t_.size() || t_[pos_].kind == K::Close; }

  void fail(QueryMessage m) {
    if (!failed_) failure_ = std::move(m);
    failed_ = true;
  }

  std::optional<QueryNode> group() {
    std::vector<QueryNode> chains;
    auto first = chain();
    if (failed_) return std::nullopt;
    if (first) chains.push_back(std::move(*first));
    while (next_is(K::Or)) {
      while (next_is(K::Or) || next_is(K::And)) ++pos_;
      if (at_stop()) break;
      auto c = chain();
      if (failed_) return std::nullopt;
      if (c) chains.push_back(std::move(*c));
    }
    return join(NK::Or, std::move(chains));
  }

  std::optional<QueryNode> chain() {
    std::vector<QueryNode> atoms;
    auto first = atom();
    if (failed_) return std::nullopt;
    if (first) atoms.push_back(std::move(*first));
    while (next_is(K::And)) {
      ++pos_;
      if (at_stop() || next_is(K::Or)) break;
      auto a = atom();
      if (failed_) return std::nullopt;
      if (a) atoms.push_back(std::move(*a));
    }
    return join(NK::And, std::move(atoms));
  }

  std::optional<QueryNode> atom() {
    if (pos_ >= t_.size()) return std::nullopt;
    const QueryToken& tok = t_[pos_];
    switch (tok.kind) {
      case K::Open: {
        if (depth_ >= MAX_BRACKET_DEPTH) {
          fail(fill(search_text::too_deep, {std::to_string(MAX_BRACKET_DEPTH)}));
          return std::nullopt;
        }
        ++pos_;
        ++depth_;
        auto inner = sequence();
        --depth_;
        if (failed_) return std::nullopt;
        if (pos_ >= t_.size()) {
          fail(message(search_text::bracket_not_closed));
          return std::nullopt;
        }
        ++pos_;  // the close bracket
        return inner;
      }
      case K::Close:
        return std::nullopt;
      case K::Or:
      case K::And:
        ++pos_;
        return std::nullopt;
      case K::Word: {
        std::string text;
        while (next_is(K::Word)) {
          if (!text.empty()) text += ' ';
          text += t_[pos_].text;
          ++pos_;
        }
        auto words = fold_text(text);
        if (words.empty()) return std::nullopt;
        bool last = pos_ == t_.size();
        size_t chars = 0;
        for (size_t i = 0; i < words.back().size(); next_char(words.back(), i)) ++chars;
        return phrase(std::move(text), false, last && chars >= 2);
      }
      case K::Quoted: {
        ++pos_;
        if (fold_text(tok.text).empty()) return std::nullopt;
        return phrase(trim_white(tok.text), true, false);
      }
      case K::MinusWord: {
        ++pos_;
        if (fold_text(tok.text).empty()) return std::nullopt;
        return not_of(phrase(tok.text, false, false));
      }
      case K::MinusQuoted: {
        ++pos_;
        if (fold_text(tok.text).empty()) return std::nullopt;
        return not_of(phrase(trim_white(tok.text), true, false));
      }
      case K::Filter: {
        ++pos_;
        QueryNode n;
        n.kind = NK::Filter;
        n.key = tok.key;
        n.text = tok.text;
        return n;
      }
    }
    return std::nullopt;
  }

  const std::vector<QueryToken>& t_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::optional<QueryMessage> failure_;
};

bool digits_and_points(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

std::optional<double> finite_number(std::string_view s) {
  if (s.empty() || !digits_and_points(s)) return std::nullopt;
  auto v = parse_double(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

void walk_filters(const QueryNode& n, std::vector<const QueryNode*>& out) {
  if (n.kind == NK::Filter) {
    out.push_back(&n);
    return;
  }
  for (const auto& it : n.items) walk_filters(it, out);
}

}  // namespace

QueryResult<std::optional<QueryNode>> parse_query(const std::vector<QueryToken>& tokens) {
  Parser p(tokens);
  auto tree = p.sequence();
  if (p.failure()) return *p.failure();
  if (p.pos() < tokens.size()) return message(search_text::bracket_not_opened);
  return tree;
}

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
  return fill(search_text::bad_in, {value});
}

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
      total = total * 60 + *n;
    }
    if (!std::isfinite(total)) return std::nullopt;
    return total;
  }
  if (digits_and_points(v)) return finite_number(v);
  double total = 0;
  double last_unit = INFINITY;
  size_t i = 0;
  while (i < v.size()) {
    size_t b = i;
    while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) ++i;
    auto n = finite_number(std::string_view(v).substr(b, i - b));
    if (!n || i >= v.size()) return std::nullopt;
    double unit;
    switch (v[i]) {
      case 'h': unit = 3600; break;
      case 'm': unit = 60; break;
      case 's': unit = 1; break;
      default: return std::nullopt;
    }
    if (unit >= last_unit) return std::nullopt;
    last_unit = unit;
    ++i;
    total += *n * unit;
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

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
        if (!v || !(*v > 0)) bad = message(search_text::bad_within);
        else if (*v > 3600) bad = message(search_text::within_too_long);
        else within = *v;
        break;
      }
      case FilterKey::In:
      {
        auto r = parse_in_filter(f->text);
        if (auto* m = query_message(r)) bad = *m;
      }
        break;
      case FilterKey::After:
      case FilterKey::Before:
        if (!parse_time_filter(f->text)) {
          auto k = filter_key_name(f->key);
          bad = fill(search_text::bad_time, {k, k, k, k});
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
    t.pieces.emplace_back(text.substr(w.begin, w.end - w.begin));
  }
  return t;
}

QueryResult<Alternative> parse_filter_value(FilterKey key, std::string_view value) {
  Alternative a;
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
    case FilterKey::Within:
      break;
    case FilterKey::After:
    case FilterKey::Before: {
      auto v = parse_time_filter(value);
      auto k = filter_key_name(key);
      if (!v) return fill(search_text::bad_time, {k, k, k, k});
      (key == FilterKey::After ? a.after : a.before) = *v;
      break;
    }
  }
  return a;
}

Alternative merge_alternatives(const Alternative& a, const Alternative& b) {
  Alternative m = a;
  m.terms.insert(m.terms.end(), b.terms.begin(), b.terms.end());
  m.not_terms.insert(m.not_terms.end(), b.not_terms.begin(), b.not_terms.end());
  m.from.insert(m.from.end(), b.from.begin(), b.from.end());
  if (a.sources && b.sources)
    m.sources = Sources{a.sources->audio || b.sources->audio, a.sources->chat || b.sources->chat};
  else if (b.sources)
    m.sources = b.sources;
  if (a.after && b.after) m.after = std::max(*a.after, *b.after);
  else if (b.after) m.after = b.after;
  if (a.before && b.before) m.before = std::min(*a.before, *b.before);
  else if (b.before) m.before = b.before;
  return m;
}

QueryResult<std::vector<Alternative>> expand_query(const QueryNode& tree) {
  auto too_many = [] {
    return fill(search_text::too_many_alternatives, {std::to_string(MAX_ALTERNATIVES)});
  };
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
        if (out.size() > MAX_ALTERNATIVES) return too_many();
      }
      return out;
    }
    case NK::And: {
      std::vector<Alternative> out(1);
      for (const auto& it : tree.items) {
        auto r = expand_query(it);
        if (auto* m = query_message(r)) return *m;
        auto& list = std::get<std::vector<Alternative>>(r);
        if (out.size() * list.size() > MAX_ALTERNATIVES) return too_many();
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

ParsedQuery echo_query(const std::optional<QueryNode>& tree, std::optional<double> within,
                       std::optional<std::string> error) {
  ParsedQuery q;
  q.tree = tree;
  q.within = within;
  q.error = std::move(error);
  if (!tree) return q;
  std::vector<const QueryNode*> top;
  if (tree->kind == NK::Filter) top.push_back(&*tree);
  if (tree->kind == NK::And)
    for (const auto& it : tree->items)
      if (it.kind == NK::Filter) top.push_back(&it);
  std::vector<std::string> names;
  for (const QueryNode* f : top) {
    if (f->text.empty()) continue;
    switch (f->key) {
      case FilterKey::From:
        for (auto& n : parse_from_names(f->text)) {
          bool seen = false;
          for (const auto& m : names) seen = seen || ascii_equal_nocase(m, n);
          if (!seen) names.push_back(std::move(n));
        }
        break;
      case FilterKey::In: {
        auto r = parse_in_filter(f->text);
        if (query_message(r)) break;
        auto [audio, chat] = std::get<std::pair<bool, bool>>(r);
        if (!q.sources) q.sources = Sources{audio, chat};
        else q.sources = Sources{q.sources->audio || audio, q.sources->chat || chat};
        break;
      }
      case FilterKey::After:
        if (auto v = parse_time_filter(f->text)) q.after = q.after ? std::max(*q.after, *v) : *v;
        break;
      case FilterKey::Before:
        if (auto v = parse_time_filter(f->text)) q.before = q.before ? std::min(*q.before, *v) : *v;
        break;
      case FilterKey::Within:
        break;
    }
  }
  if (!names.empty()) {
    std::string joined;
    for (const auto& n : names) {
      if (!joined.empty()) joined += ", ";
      if (n.find(',') != std::string::npos) joined += "\"" + n + "\"";
      else joined += n;
    }
    q.from = std::move(joined);
  }
  return q;
}

QueryPlan plan_query(std::string_view text, std::optional<double> filter_within) {
  QueryPlan plan;
  auto refuse = [&](std::string m) {
    plan.echo = ParsedQuery{};
    plan.echo.error = std::move(m);
    plan.refused = true;
    return plan;
  };
  if (filter_within && *filter_within > 3600) return refuse(std::string(search_text::within_too_long));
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

Json query_node_json(const QueryNode& n) {
  Json j = Json::object();
  switch (n.kind) {
    case NK::Or:
    case NK::And: {
      j["kind"] = n.kind == NK::Or ? "or" : "and";
      Json items = Json::array();
      for (const auto& it : n.items) items.push_back(query_node_json(it));
      j["items"] = std::move(items);
      break;
    }
    case NK::Phrase:
      j["kind"] = "phrase";
      j["text"] = n.text;
      j["strict"] = n.strict;
      j["prefix"] = n.prefix;
      break;
    case NK::Not:
      j["kind"] = "not";
      j["item"] = query_node_json(n.items.at(0));
      break;
    case NK::Filter:
      j["kind"] = "filter";
      j["key"] = std::string(filter_key_name(n.key));
      j["value"] = n.text;
      break;
  }
  return j;
}

Json parsed_query_json(const ParsedQuery& q) {
  auto opt = [](const auto& v) -> Json { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["tree"] = q.tree ? query_node_json(*q.tree) : Json(nullptr);
  j["within"] = opt(q.within);
  j["from"] = opt(q.from);
  if (q.sources) {
    Json s = Json::object();
    s["audio"] = q.sources->audio;
    s["chat"] = q.sources->chat;
    j["sources"] = std::move(s);
  } else {
    j["sources"] = nullptr;
  }
  j["after"] = opt(q.after);
  j["before"] = opt(q.before);
  j["error"] = opt(q.error);
  return j;
}

}  // namespace larkspool
