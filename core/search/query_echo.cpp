// The echo: how a query was understood, as the interface shows it back.
#include <algorithm>
#include <string>

#include "core/search/query.h"
#include "core/text.h"

namespace larkspool {

namespace {

using NK = QueryNode::Kind;

}  // namespace

// Only filters that hold for the whole query are summed up: the root when it is a filter, or the
// direct children of a root And. One inside an Or applies to some alternatives only, so it shows
// in the tree but not in the summary fields. Without a tree just within and error are filled.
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
        // Names are compared without regard to ASCII case and the first spelling stays: from:Ann
        // from:ann,Bob gives Ann, Bob.
        for (auto& n : parse_from_names(f->text)) {
          bool seen = false;
          for (const auto& m : names) seen = seen || ascii_equal_nocase(m, n);
          if (!seen) names.push_back(std::move(n));
        }
        break;
      case FilterKey::In: {
        auto r = parse_in_filter(f->text);
        // A value that does not parse is passed over here; check_filters is what turns it into a
        // message.
        if (query_message(r)) break;
        auto [audio, chat] = std::get<std::pair<bool, bool>>(r);
        if (!q.sources) q.sources = Sources{audio, chat};
        else q.sources = Sources{q.sources->audio || audio, q.sources->chat || chat};
        break;
      }
      case FilterKey::After:
        // The tightest bounds win, as in merge_into: after:10 after:20 gives 20, and before takes
        // the smaller.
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
      // A name holding a comma is quoted so that parse_from_names would read the joined text back
      // as the same names: "Lee, Ann", Bob.
      if (n.find(',') != std::string::npos) joined += "\"" + n + "\"";
      else joined += n;
    }
    q.from = std::move(joined);
  }
  return q;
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
      // A Not needs its one item; at throws on an empty list instead of reading past its end.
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
  // Absent values become null, so the object has the same keys for every query.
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
