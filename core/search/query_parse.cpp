// The tokenizer and the parser: typed text into tokens, tokens into a tree of and, or,
// phrases, nots and filters, with the bracket and minus rules.
#include <string>

#include "core/search/fold.h"
#include "core/search/messages.h"
#include "core/search/query.h"
#include "core/search/query_internal.h"
#include "core/text.h"

namespace larkspool {

using namespace query_detail;

namespace {

// The name matches in any letter case, so From:bob is a filter. A new FilterKey must also be added
// to this list, or typed text never reaches it.
std::optional<FilterKey> filter_key(std::string_view name) {
  std::string lower = unicode_lower(name);
  static constexpr FilterKey keys[] = {FilterKey::From, FilterKey::In, FilterKey::Within, FilterKey::After,
                                       FilterKey::Before};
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

// A minus is not among these, so well-known stays one word; a minus has a meaning only where a
// token begins.
bool ends_word(char32_t c) { return is_white_space(c) || c == '"' || c == '(' || c == ')'; }

// A cursor over text it does not own, with positions in bytes. Callers test at_end before peek.
// Copying it copies the position, which lets the from filter read ahead with a second one and then
// hand its place back.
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
    // There is no escape for a quote inside quotes. When the closing one is missing the position
    // stays where it was.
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

}  // namespace

// Splits the text into tokens and stops at the first mistake with a message. White space separates
// tokens but leaves none behind, so the parser cannot tell whether the text ended in a space.
// Whether brackets pair up is left to the parser.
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
      if (!q) return message(search_texts::quote_not_closed);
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
      // A minus with nothing attached to it is dropped, as in "cat - dog".
      if (is_white_space(n) || n == ')') continue;
      if (n == '"') {
        auto q = lx.quoted();
        if (!q) return message(search_texts::quote_not_closed);
        out.push_back({K::MinusQuoted, std::move(*q)});
        continue;
      }
      if (n == '(') return message(search_texts::minus_before_brackets);
      std::string_view w = lx.word();
      // Only plain words and quoted phrases can be negated, so -from:bob is refused instead of
      // being searched as text.
      if (word_key(w)) return fill(search_texts::minus_before_filter, {w});
      out.push_back({K::MinusWord, std::string(w)});
      continue;
    }
    size_t word_begin = lx.pos();
    std::string_view w = lx.word();
    // Only the capital forms are operators; "or" and "and" remain words to search for.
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
      // word() stopped at the first quote or space, too early for from:"Ann Lee",bob, so the value
      // is read again from just after the colon.
      std::vector<std::string> list;
      bool comma = false;
      for (;;) {
        if (!names.at_end() && names.peek() == '"') {
          auto q = names.quoted();
          if (!q) return message(search_texts::quote_not_closed);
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
      // A single name without a comma is stored bare: from:"Ann Lee" gives Ann Lee. Otherwise the
      // typed slice is kept with its quotes, because parse_from_names needs them to tell the comma
      // in "Lee, Ann" from one between names.
      if (list.size() == 1 && list[0].find(',') == std::string::npos && !comma) value = list[0];
      else value = std::string(names.slice(after_colon, names.pos()));
      out.push_back({K::Filter, std::move(value), *key});
      // The main lexer jumps past the names; without this they would come out again as words.
      lx = names;
      continue;
    }
    std::string value(w.substr(w.find(':') + 1));
    // A quote right after the colon ended word() with an empty value, so the quoted text is the
    // value. With no quote the value stays empty, and check_filters skips it.
    if (value.empty() && !lx.at_end() && lx.peek() == '"') {
      auto q = lx.quoted();
      if (!q) return message(search_texts::quote_not_closed);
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
  // One level of splicing is enough, since nested nodes came out of join already flat. No items
  // give no node and a single item stands for itself, so an And or Or made here has at least two.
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

// Recursive descent with one method per level: atom, then chain joined by AND, then group joined
// by OR, then sequence, where mere neighbours are joined as And. So "a" OR "b" "c" means (a OR b)
// and c. An empty result means nothing searchable was there; an error is told apart by failed_,
// which callers test after each call. The tokens are held by reference and must outlive the
// parser.
class Parser {
public:
  explicit Parser(const std::vector<QueryToken>& t) : t_(t) {}

  // Stops before a Close without consuming it: atom takes it for an open bracket, and parse_query
  // reports it at the top level. The loop ends because each group consumes at least one token.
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
      // Operators with nothing after them are ignored, so "cat OR" is just cat.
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
      // Leaves an Or for group to handle, so "a" AND OR "b" reads as a OR b.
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
        // Bounds the recursion of the parser, and with it the depth of the tree that later
        // functions walk recursively.
        if (depth_ >= MAX_BRACKET_DEPTH) {
          fail(fill(search_texts::too_deep, {std::to_string(MAX_BRACKET_DEPTH)}));
          return std::nullopt;
        }
        ++pos_;
        ++depth_;
        auto inner = sequence();
        --depth_;
        if (failed_) return std::nullopt;
        if (pos_ >= t_.size()) {
          fail(message(search_texts::bracket_not_closed));
          return std::nullopt;
        }
        // sequence stops without failing only at the end or at a Close, and the end was ruled out
        // above. Empty brackets yield no node.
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
        // Neighbouring words form one phrase, joined by single spaces: cat dog is one node, not an
        // And of two.
        while (next_is(K::Word)) {
          if (!text.empty()) text += ' ';
          text += t_[pos_].text;
          ++pos_;
        }
        auto words = fold_text(text);
        // Text that folds to no words, such as bare punctuation, is dropped; this keeps the words
        // of a SearchTerm from being empty.
        if (words.empty()) return std::nullopt;
        bool last = pos_ == t_.size();
        size_t chars = 0;
        for (size_t i = 0; i < words.back().size(); next_char(words.back(), i)) ++chars;
        // The last word matches as a prefix only when nothing follows it and its folded form has
        // two characters or more: "ca" does, "c" does not, nor does "(ca)" with its bracket
        // closed.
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

}  // namespace

QueryResult<std::optional<QueryNode>> parse_query(const std::vector<QueryToken>& tokens) {
  Parser p(tokens);
  auto tree = p.sequence();
  if (p.failure()) return *p.failure();
  // Tokens left over mean the top sequence met a Close that no bracket opened. Blank text is no
  // error and gives an empty tree.
  if (p.pos() < tokens.size()) return message(search_texts::bracket_not_opened);
  return tree;
}

}  // namespace larkspool
