#pragma once
// The search language: tokens, the parsed tree, filter values, the flat alternatives a tree
// expands into and the echo of how a query was understood.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"

namespace larkspool {

// A sentence telling the user what to change in the query.
struct QueryMessage {
  std::string text;
  bool operator==(const QueryMessage&) const = default;
};

template <class T>
using QueryResult = std::variant<T, QueryMessage>;

template <class T>
const QueryMessage* query_message(const QueryResult<T>& r) {
  return std::get_if<QueryMessage>(&r);
}

enum class FilterKey : uint8_t { From = 0, In = 1, Within = 2, After = 3, Before = 4 };
std::string_view filter_key_name(FilterKey k);

struct QueryToken {
  enum class Kind : uint8_t { Open, Close, Or, And, Word, Quoted, MinusWord, MinusQuoted, Filter };
  Kind kind;
  std::string text;  // word, phrase or filter value
  FilterKey key = FilterKey::From;
  bool operator==(const QueryToken&) const = default;
};

constexpr int MAX_BRACKET_DEPTH = 32;
constexpr size_t MAX_ALTERNATIVES = 64;

struct QueryNode {
  enum class Kind : uint8_t { Or, And, Phrase, Not, Filter };
  Kind kind = Kind::Phrase;
  std::vector<QueryNode> items;  // or, and; a not holds its phrase as the one item
  std::string text;              // phrase text, or filter value
  bool strict = false;
  bool prefix = false;
  FilterKey key = FilterKey::From;
  bool operator==(const QueryNode&) const = default;
};

QueryResult<std::vector<QueryToken>> tokenize_query(std::string_view text);
QueryResult<std::optional<QueryNode>> parse_query(const std::vector<QueryToken>& tokens);
// The within length in seconds, when the query sets one.
QueryResult<std::optional<double>> check_filters(const QueryNode& tree);

std::vector<std::string> parse_from_names(std::string_view value);
// (audio, chat)
QueryResult<std::pair<bool, bool>> parse_in_filter(std::string_view value);
std::optional<double> parse_time_filter(std::string_view value);

struct SearchTerm {
  std::vector<std::string> words;  // folded; never empty
  bool prefix = false;
  std::vector<std::string> pieces;  // the typed text each folded word came from
  bool operator==(const SearchTerm&) const = default;
};

struct Sources {
  bool audio = false;
  bool chat = false;
  bool operator==(const Sources&) const = default;
};

struct Alternative {
  std::optional<double> after;
  std::optional<double> before;
  std::vector<SearchTerm> terms;
  std::vector<SearchTerm> not_terms;
  std::vector<std::string> from;
  std::optional<Sources> sources;
  bool operator==(const Alternative&) const = default;
};

SearchTerm make_term(std::string_view text, bool prefix);
QueryResult<Alternative> parse_filter_value(FilterKey key, std::string_view value);
Alternative merge_alternatives(const Alternative& a, const Alternative& b);
QueryResult<std::vector<Alternative>> expand_query(const QueryNode& tree);

struct ParsedQuery {
  std::optional<QueryNode> tree;
  std::optional<double> within;
  std::optional<std::string> from;
  std::optional<Sources> sources;
  std::optional<double> after;
  std::optional<double> before;
  std::optional<std::string> error;
};

ParsedQuery echo_query(const std::optional<QueryNode>& tree, std::optional<double> within,
                       std::optional<std::string> error);

// Steps of a search before any row is read: the interface's within checked, the text
// tokenized, parsed, checked and expanded. A refused query has `error` set in the echo.
struct QueryPlan {
  ParsedQuery echo;
  std::vector<Alternative> alternatives;
  std::optional<double> within;  // from the query
  bool refused = false;
};
QueryPlan plan_query(std::string_view text, std::optional<double> filter_within);

Json query_node_json(const QueryNode& node);
Json parsed_query_json(const ParsedQuery& q);

}  // namespace larkspool
