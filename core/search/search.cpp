#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <tuple>
#include <unordered_set>

#include "core/db/fts_tokenizer.h"
#include "core/search/first_places.h"
#include "core/search/fold.h"
#include "core/search/index_tokens.h"
#include "core/search/messages.h"
#include "core/search/search_internal.h"
#include "core/text.h"

namespace larkspool {

namespace {

std::vector<std::string> white_pieces(std::string_view text) {
  std::vector<std::string> out;
  // Room for a piece after each space: most messages are ASCII words between spaces.
  out.reserve(1 + static_cast<size_t>(std::count(text.begin(), text.end(), ' ')));
  size_t i = 0, begin = 0;
  while (i < text.size()) {
    size_t at = i;
    char32_t c = next_char(text, i);
    if (is_white_space(c)) {
      if (at > begin) out.emplace_back(text.substr(begin, at - begin));
      begin = i;
    }
  }
  if (text.size() > begin) out.emplace_back(text.substr(begin));
  return out;
}

// Each name once, ASCII case aside: the chat's authors and the VODs' channels are compared
// so.
std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& n : names) {
    std::string key = n;
    for (char& c : key) c = ascii_lower(c);
    if (seen.insert(std::move(key)).second) out.push_back(n);
  }
  return out;
}

bool has_content(const Alternative& a) {
  return !a.terms.empty() || !a.from.empty() || a.sources || a.after || a.before;
}

// The hits merge_hits makes one: the same source, VOD and run of lines.
using MergeKey = std::tuple<int, int64_t, int64_t, int64_t>;
MergeKey merge_key(const RawHit& h) {
  return {static_cast<int>(h.source), h.vod_id, h.lines.empty() ? 0 : h.lines.front().id,
          h.lines.empty() ? 0 : h.lines.back().id};
}
struct MergeKeyHash {
  size_t operator()(const MergeKey& k) const {
    auto mix = [](size_t h, int64_t v) { return (h ^ std::hash<int64_t>()(v)) * 1099511628211u; };
    return mix(mix(mix(mix(1469598103934665603u, std::get<0>(k)), std::get<1>(k)), std::get<2>(k)), std::get<3>(k));
  }
};

}  // namespace

int compare_total(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) - std::isnan(b);
  if (a < b) return -1;
  if (a > b) return 1;
  return std::signbit(b) - std::signbit(a);
}

bool comes_after(int64_t position, int64_t vod_id, double time, const HitPlace& place) {
  if (position != place.position) return position > place.position;
  if (vod_id != place.vod_id) return vod_id < place.vod_id;
  return compare_total(time, place.time) > 0;
}

std::optional<HitPlace> place_past_limit(std::initializer_list<const std::vector<RawHit>*> found) {
  size_t count = 0;
  for (const auto* hits : found) count += hits->size();
  if (count < HITS_WANTED) return std::nullopt;
  // One place per hit that merge_hits would make, at the earliest time of its parts.
  FirstPlaces<MergeKey, MergeKeyHash> seen(count);
  std::vector<HitPlace> places;
  places.reserve(count);
  for (const auto* hits : found)
    for (const RawHit& h : *hits) {
      auto [at, fresh] = seen.meet(merge_key(h));
      if (fresh) places.push_back(HitPlace{h.position, h.vod_id, h.time});
      else places[at].time = std::min(places[at].time, h.time);
    }
  if (places.size() < HITS_WANTED) return std::nullopt;
  auto before = [](const HitPlace& x, const HitPlace& y) { return comes_after(y.position, y.vod_id, y.time, x); };
  std::nth_element(places.begin(), places.begin() + HIT_LIMIT, places.end(), before);
  return places[HIT_LIMIT];
}

std::optional<RawHit> chat_hit(ChatRow&& row, const Alternative& alt) {
  std::vector<std::string> pieces = white_pieces(row.text);
  const std::vector<FoldedPiece> folded = fold_pieces(pieces);
  std::set<std::pair<uint32_t, uint32_t>> marked;
  for (const auto& t : alt.terms) {
    auto spans = phrase_spans(folded, t.words, t.prefix);
    if (spans.empty()) return std::nullopt;
    for (auto [a, b] : spans)
      for (size_t k = a; k <= b; ++k) marked.emplace(0u, static_cast<uint32_t>(k));
  }
  for (const auto& t : alt.not_terms)
    if (!phrase_spans(folded, t.words, false).empty()) return std::nullopt;
  RawHit hit{{},         std::move(row.author), std::move(row.color), std::move(marked), row.position,
             row.vod_id, row.time,              row.time,              HitSource::Chat};
  hit.lines.push_back(HitLine{row.id, std::move(pieces)});
  return hit;
}

namespace {

constexpr size_t NAMED_IDS_AT_MOST = 20000;

// The statements below read their rows by position; each shape's columns are named here.
// "SELECT id, vod_id, time, text, author, color[, position]": messages in the order asked.
struct Listed {
  enum : int { id, vod_id, time, text, author, color, position };
};
// One message by its id (?1); the VOD first, as vod_rows_by_id reads it.
constexpr std::string_view MESSAGE_BY_ID = "SELECT vod_id, time, text, author, color FROM chat WHERE id = ?1";
struct ById {
  enum : int { vod_id, time, text, author, color };
};
static_assert(ById::vod_id == 0);
// One VOD's (?1) messages by time, then id.
constexpr std::string_view MESSAGES_OF_VOD =
    "SELECT id, time, text, author, color FROM chat WHERE vod_id = ?1 ORDER BY time, id";
struct OfVod {
  enum : int { id, time, text, author, color };
};
// "SELECT id FROM chat ...".
struct IdOnly {
  enum : int { id };
};

// The messages of the named people that the MATCH text answers, ascending; none when the
// people wrote too many for this to pay.
std::optional<std::vector<int64_t>> named_chat_rows(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                                    const std::string& match, std::pair<int64_t, int64_t> range) {
  std::string sql = "SELECT id FROM chat WHERE author COLLATE NOCASE IN (";
  for (size_t i = 0; i < alt.from.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 1);
  sql += ") LIMIT " + std::to_string(NAMED_IDS_AT_MOST + 1);
  db::Statement st = lib.prepare(sql);
  for (size_t i = 0; i < alt.from.size(); ++i) st.bind(static_cast<int>(i + 1), alt.from[i]);
  std::vector<int64_t> named;
  db::Row row(st);
  while (st.step()) named.push_back(row.i64(IdOnly::id));
  if (named.size() > NAMED_IDS_AT_MOST) return std::nullopt;
  std::sort(named.begin(), named.end());
  std::vector<int64_t> out;
  if (!named.empty()) {
    std::vector<int64_t> matching = match_rowids(lib, ranges, VodTable::Chat, match, range);
    std::set_intersection(named.begin(), named.end(), matching.begin(), matching.end(), std::back_inserter(out));
  }
  return out;
}

using VodOrder = std::vector<std::pair<int64_t, int64_t>>;  // (vod_id, position)

// One alternative's chat search: what every way of reading it needs, and the hits so far.
struct ChatSearch {
  ChatSearch(const Library& lib, VodRanges& ranges, const Alternative& alt, std::optional<int64_t> vod,
             std::optional<LastVod> last, std::optional<HitPlace> through)
      : lib(lib),
        ranges(ranges),
        alt(alt),
        vod(vod),
        last(last),
        through(through),
        after(alt.after.value_or(LOWEST)),
        before(alt.before.value_or(HIGHEST)) {}
  const Library& lib;
  VodRanges& ranges;
  const Alternative& alt;
  std::optional<int64_t> vod;
  std::optional<LastVod> last;
  std::optional<HitPlace> through;
  double after, before;
  // With words: their MATCH text, the chat rows' id range, and each term's index words.
  std::string match;
  std::pair<int64_t, int64_t> range;
  std::vector<std::vector<std::string>> words;
  std::vector<RawHit> out;

  // True once the hits run over, or the rows (which come in the answer's order) pass
  // `through`.
  bool add(ChatRow&& row) {
    if (through && comes_after(row.position, row.vod_id, row.time, *through)) return true;
    if (auto h = chat_hit(std::move(row), alt)) {
      out.push_back(std::move(*h));
      if (out.size() >= HITS_WANTED) return true;
    }
    return false;
  }
  bool add_all(std::vector<ChatRow>&& rows) {
    for (ChatRow& row : rows)
      if (add(std::move(row))) return true;
    return false;
  }
  // The rows of a Listed statement, at `position` or their own.
  bool add_listed(db::Statement& st, std::optional<int64_t> position) {
    db::Row r(st);
    while (st.step()) {
      ChatRow row{r.i64(Listed::id),
                  r.i64(Listed::vod_id),
                  r.f64(Listed::time),
                  r.text(Listed::text),
                  r.opt_text(Listed::author),
                  r.opt_text(Listed::color),
                  position ? *position : r.i64(Listed::position)};
      if (add(std::move(row))) return true;
    }
    return false;
  }
  // The filters the one statement applies (time, names), for a message read another way
  // from a row of the shape C.
  template <class C>
  std::optional<ChatRow> wanted(int64_t id, int64_t v, int64_t p, const db::Row& r) const {
    std::optional<ChatRow> row;
    double time = r.f64(C::time);
    if (!(time >= after && time < before)) return row;
    auto name = r.opt_text(C::author);
    if (!alt.from.empty()) {
      bool named = false;
      for (const auto& n : alt.from) named = named || (name && ascii_equal_nocase(*name, n));
      if (!named) return row;
    }
    row = ChatRow{id, v, time, r.text(C::text), std::move(name), r.opt_text(C::color), p};
    return row;
  }
};

// Neither words nor names: every message in the time range, VOD by VOD in library order.
void every_message_by_vod(ChatSearch& s) {
  db::Statement st = s.lib.prepare_kept(
      "SELECT id, vod_id, time, text, author, color FROM chat WHERE vod_id = ?1 AND time >= ?2 AND time < ?3\n"
      "    ORDER BY time, id");
  for (auto [v, p] : search_vod_order(s.lib, s.ranges, s.vod, {}, s.last)) {
    st.reset();
    st.bind(1, v).bind(2, s.after).bind(3, s.before);
    if (s.add_listed(st, p)) break;
  }
}

// The messages of `ids` that the one statement below would answer, each read by its id, in
// its order; none once more than `at_most` are.
std::optional<std::vector<ChatRow>> messages_by_id(ChatSearch& s, const std::vector<int64_t>& ids, size_t at_most) {
  std::vector<ChatRow> rows;
  db::Statement get = s.lib.prepare_kept(MESSAGE_BY_ID);
  db::Row r(get);
  for (int64_t id : ids) {
    get.reset();
    get.bind(1, id);
    if (!get.step()) continue;
    int64_t v = r.i64(ById::vod_id);
    std::optional<int64_t> p = s.ranges.position_of(s.lib, v);
    if (!p || (s.vod && v != *s.vod) || !up_to_last(*p, v, s.last)) continue;
    if (auto row = s.wanted<ById>(id, v, *p, r)) rows.push_back(std::move(*row));
    if (rows.size() > at_most) return std::nullopt;
  }
  get.reset();
  std::sort(rows.begin(), rows.end(), [](const ChatRow& x, const ChatRow& y) {
    if (x.position != y.position) return x.position < y.position;
    if (x.vod_id != y.vod_id) return x.vod_id > y.vod_id;
    return x.time < y.time || (!(y.time < x.time) && x.id < y.id);
  });
  return rows;
}

// Words and names, the people named having written few messages: their ids from the
// authors' index, met with the index's rows for the words, instead of each matching message
// read for its author. False, with no hit taken, when they wrote too many or more messages
// remain than the one statement's limit: the other ways read all of them.
bool few_named_people(ChatSearch& s) {
  auto named = named_chat_rows(s.lib, s.ranges, s.alt, s.match, s.range);
  if (!named) return false;
  auto rows = messages_by_id(s, *named, HITS_WANTED);
  if (!rows) return false;
  s.add_all(std::move(*rows));
  return true;
}

// A lone prefix, looked for message by message in the first VODs of `order` while that pays
// (PrefixScan): how many VODs it read, or none once the hits ran over.
std::optional<size_t> lone_prefix_by_scan(ChatSearch& s, const VodOrder& order) {
  const db::FtsTokenizer& tok = s.ranges.tokenizer(s.lib);
  db::Statement scan = s.lib.prepare_kept(MESSAGES_OF_VOD);
  db::Row r(scan);
  size_t first = 0;
  for (PrefixScan density; first < order.size() && density.worth_it(); ++first) {
    auto [v, p] = order[first];
    size_t matched = 0;
    scan.reset();
    scan.bind(1, v);
    size_t read = 0;
    bool sparse = false;
    // The messages come in the order of the hits: the scan stops where they run over. A
    // VOD given up on has had none taken, as none had the prefix.
    while (scan.step()) {
      sparse = PrefixScan::sparse(++read, matched);
      if (sparse) break;
      if (!has_token_with_prefix(tok, r.view(OfVod::text), s.words[0][0])) continue;
      ++matched;
      if (auto row = s.wanted<OfVod>(r.i64(OfVod::id), v, p, r))
        if (s.add(std::move(*row))) return std::nullopt;
    }
    scan.reset();
    if (sparse) break;
    density.note(matched);
  }
  return first;
}

// The matching ids, VOD by VOD of `order` from `first` on, each VOD's within its id window,
// stopping at the VOD where the hits run over.
void matching_ids_by_vod(ChatSearch& s, const VodOrder& order, size_t first, const std::vector<int64_t>& ids) {
  db::Statement get = s.lib.prepare_kept(MESSAGE_BY_ID);
  for (size_t k = first; k < order.size(); ++k) {
    auto [v, p] = order[k];
    auto window = s.ranges.of(s.lib, VodTable::Chat, v);
    auto rows = vod_rows_by_id<ChatRow>(
        ids, window, v, get, [&, v = v, p = p](int64_t id, const db::Row& r) { return s.wanted<ById>(id, v, p, r); });
    if (s.add_all(std::move(rows))) return;
  }
}

// Words in many messages, no VOD named: VOD by VOD in library order, instead of sorting every
// matching message of the library; a lone prefix is scanned for first. False when too few
// match for that to pay: the one statement reads them then, from the start.
bool words_by_vod(ChatSearch& s) {
  const Alternative& alt = s.alt;
  VodOrder order = search_vod_order(s.lib, s.ranges, std::nullopt, {}, s.last);
  bool one_prefix = alt.terms.size() == 1 && alt.terms[0].prefix && alt.terms[0].words.size() == 1;
  size_t first = 0;  // VODs of `order` already read
  if (one_prefix && order.size() >= 2 && s.words.size() == 1 && s.words[0].size() == 1) {
    std::optional<size_t> scanned = lone_prefix_by_scan(s, order);
    if (!scanned || *scanned == order.size()) return true;
    first = *scanned;
  }
  // A lone prefix is read once and counted; anything else is counted up to the limit first.
  std::vector<int64_t> ids;
  size_t unknown = s.ranges.unknown(VodTable::Chat, order, first);
  if (one_prefix
          ? order.size() >= 2
          : matches_enough_to_read_by_vod(s.lib, s.ranges, VodTable::Chat, s.match, s.range, order.size(), unknown))
    ids = match_rowids(s.lib, s.ranges, VodTable::Chat, s.match, s.range);
  // Rows all read either way are read by id, unless VODs scanned already hold hits that
  // reading by id would read again.
  if (!read_by_vod(ids.size(), order.size(), unknown) ||
      (first == 0 && !by_vod_may_stop_early(ids.size(), s.through || s.last)))
    return false;
  matching_ids_by_vod(s, order, first, ids);
  return true;
}

// Any other search: one statement over the index's rows for the words (else over the named
// people's messages) in library order. NOT terms turn rows down after it, so with them it
// has no limit.
void one_statement(ChatSearch& s) {
  const Alternative& alt = s.alt;
  bool words = !alt.terms.empty();
  std::string sql = words ? "SELECT c.id, c.vod_id, c.time, c.text, c.author, c.color, v.position FROM chat_fts f\n"
                            "    JOIN chat c ON c.id = f.rowid JOIN vod_order v ON v.vod_id = c.vod_id\n"
                            "    WHERE chat_fts MATCH ?4 AND f.rowid BETWEEN ?5 AND ?6"
                          : "SELECT c.id, c.vod_id, c.time, c.text, c.author, c.color, v.position FROM chat c\n"
                            "    JOIN vod_order v ON v.vod_id = c.vod_id WHERE 1";
  int first_name = words ? 7 : 4;  // the names are bound from ?first_name on
  sql += " AND (?1 IS NULL OR c.vod_id = ?1) AND c.time >= ?2 AND c.time < ?3";
  if (!alt.from.empty()) {
    sql += " AND c.author COLLATE NOCASE IN (";
    for (size_t i = 0; i < alt.from.size(); ++i) {
      if (i) sql += ", ";
      sql += "?" + std::to_string(first_name + static_cast<int>(i));
    }
    sql += ")";
  }
  sql += up_to_last_sql(s.last, "v");
  sql += " ORDER BY v.position, v.vod_id DESC, c.time, c.id";
  if (alt.not_terms.empty()) sql += " LIMIT " + std::to_string(HITS_WANTED);
  // Kept unless names or a last VOD make its text one of many.
  db::Statement st = alt.from.empty() && !s.last ? s.lib.prepare_kept(sql) : s.lib.prepare(sql);
  st.bind(1, s.vod);
  if (words) st.bind(4, s.match).bind(5, s.range.first).bind(6, s.range.second);
  st.bind(2, s.after).bind(3, s.before);
  for (size_t i = 0; i < alt.from.size(); ++i) st.bind(first_name + static_cast<int>(i), alt.from[i]);
  s.add_listed(st, std::nullopt);
}

}  // namespace

// Picks the way to read: each one above says when it pays.
std::vector<RawHit> search_chat(const Library& lib, VodRanges& ranges, const Alternative& alt,
                                std::optional<int64_t> vod, std::optional<LastVod> last,
                                std::optional<HitPlace> through) {
  ChatSearch s(lib, ranges, alt, vod, last, through);
  if (alt.terms.empty() && alt.from.empty()) {
    every_message_by_vod(s);
    return std::move(s.out);
  }
  if (!alt.terms.empty()) {
    {
      TermsMatch m = terms_match(ranges.tokenizer(lib), alt.terms);
      s.words = std::move(m.words);
      s.match = std::move(m.match);
    }
    // Nothing the index could hold: no message can be preselected.
    if (s.match.empty()) return {};
    s.range = ranges.of(lib, VodTable::Chat, vod);
    if (!alt.from.empty() && few_named_people(s)) return std::move(s.out);
    if (!vod) {
      if (words_by_vod(s)) return std::move(s.out);
      s.out.clear();  // read again from the start
      // Every matching id read already, and few: their messages are read by id, not the
      // index again.
      if (const std::vector<int64_t>* ids = few_matched_ids(ranges, VodTable::Chat, s.match, s.range)) {
        s.add_all(*messages_by_id(s, *ids, SIZE_MAX));
        return std::move(s.out);
      }
    }
  }
  one_statement(s);
  return std::move(s.out);
}

std::vector<RawHit> merge_hits(std::vector<RawHit> hits) {
  std::vector<RawHit> merged;
  merged.reserve(hits.size());
  FirstPlaces<MergeKey, MergeKeyHash> seen(hits.size());
  for (auto& h : hits) {
    auto [at, fresh] = seen.meet(merge_key(h));
    if (fresh) {
      merged.push_back(std::move(h));
      continue;
    }
    RawHit& o = merged[at];
    o.time = std::min(o.time, h.time);
    o.end = std::max(o.end, h.end);
    o.marked.insert(h.marked.begin(), h.marked.end());
  }
  return merged;
}

SearchHit convert_hit(const RawHit& raw) {
  SearchHit h;
  h.vod_id = raw.vod_id;
  h.source = raw.source;
  h.id = raw.lines.empty() ? 0 : raw.lines.front().id;
  h.time = raw.time;
  h.end = raw.end;
  h.lines = static_cast<int64_t>(raw.lines.size());
  h.author = raw.author;
  h.color = raw.color;
  bool first = true;
  // Parts alternate between hit and not: at most one on each side of every hit word.
  h.parts.reserve(2 * raw.marked.size() + 1);
  auto mark = raw.marked.begin();  // the marks come in the words' order
  for (uint32_t l = 0; l < raw.lines.size(); ++l)
    for (uint32_t k = 0; k < raw.lines[l].words.size(); ++k) {
      const std::string& w = raw.lines[l].words[k];
      while (mark != raw.marked.end() && *mark < std::pair(l, k)) ++mark;
      bool hit = mark != raw.marked.end() && *mark == std::pair(l, k);
      if (first) {
        h.parts.push_back(HitPart{w, hit});
        first = false;
      } else if (h.parts.back().hit == hit) {
        h.parts.back().text += ' ';
        h.parts.back().text += w;
      } else if (hit) {
        h.parts.back().text += ' ';
        h.parts.push_back(HitPart{w, true});
      } else {
        h.parts.push_back(HitPart{" " + w, false});
      }
    }
  return h;
}

SearchResults search_library(const Library& lib, std::string_view text, const SearchFilter& filter) {
  VodRanges fresh;
  return search_library(lib, fresh, text, filter);
}

SearchResults search_library(const Library& lib, VodRanges& ranges, std::string_view text, const SearchFilter& filter) {
  SearchResults res;
  QueryPlan plan = plan_query(text, filter.within);
  res.query = std::move(plan.echo);
  if (plan.refused) return res;
  std::vector<Alternative> alts = std::move(plan.alternatives);
  bool tree = res.query.tree.has_value();
  std::optional<double> within = plan.within;
  double window = within ? *within : (filter.within && *filter.within > 0 ? *filter.within : DEFAULT_WINDOW);
  std::vector<std::string> names;
  if (filter.from) names = parse_from_names(*filter.from);
  if (!tree && !names.empty()) alts.emplace_back();

  for (Alternative& alt : alts) {
    if (alt.from.empty()) alt.from = names;
    alt.from = distinct_names(alt.from);
    // Every name is a bound value, and a statement holds only so many.
    if (alt.from.size() > MAX_FROM_NAMES) {
      res.query.error = fill_text(search_texts::too_many_names, {std::to_string(MAX_FROM_NAMES)});
      return res;
    }
  }

  bool ran = false, had_not = false;
  for (const auto& alt : alts) {
    had_not = had_not || !alt.not_terms.empty();
    ran = ran || has_content(alt);
  }
  if (!ran && had_not) {
    res.query.error = std::string(search_texts::only_minus);
    return res;
  }

  ranges.refresh(lib);
  // The ids kept for this search's later reads are let go with it.
  struct Forget {
    VodRanges& ranges;
    ~Forget() { ranges.forget_matches(); }
  } forget{ranges};
  // Once the hits found so far pass the answer's limit, the sides read after stop where
  // they pass it. An alternative's chat is read first, as its messages stop exactly there;
  // the hits are taken in the same order as ever, speech first, for the same answer.
  auto read = [&](std::optional<LastVod> last) {
    std::vector<RawHit> hits;
    std::optional<HitPlace> through;
    std::vector<RawHit> messages;
    auto narrow = [&] {
      // More hits, and merges, only bring that place nearer.
      if (auto p = place_past_limit({&hits, &messages})) through = p;
    };
    for (const auto& alt : alts) {
      if (!has_content(alt)) continue;
      bool speech = alt.sources ? alt.sources->audio : filter.speech;
      bool chat = alt.sources ? alt.sources->chat : filter.chat;
      messages.clear();
      if (chat) {
        messages = search_chat(lib, ranges, alt, filter.vod_id, last, through);
        narrow();
      }
      if (speech) {
        for (auto& h : search_transcripts(lib, ranges, alt, filter.vod_id, window, last, through))
          hits.push_back(std::move(h));
        narrow();
      }
      for (auto& h : messages) hits.push_back(std::move(h));
    }
    return merge_hits(std::move(hits));
  };
  // Read only so far, the hits there are the library's own first hits when more than the
  // limit (every hit further on comes after them); else the whole library is read.
  std::vector<RawHit> merged;
  std::optional<LastVod> last = reading_end(lib, ranges, alts, filter);
  if (last) merged = read(last);
  if (!last || merged.size() <= HIT_LIMIT) {
    // The ids read only as far as `last` don't hold the rest of the library.
    ranges.forget_partial_matches();
    merged = read(std::nullopt);
  }
  // The answer's order, hits at one place kept in the order merged: only the hits shown are
  // put in it, by their places in `merged`, none of them moved.
  std::vector<size_t> order(merged.size());
  std::iota(order.begin(), order.end(), size_t(0));
  res.truncated = merged.size() > HIT_LIMIT;
  size_t n = std::min(merged.size(), HIT_LIMIT);
  auto before = [&](size_t a, size_t b) {
    const RawHit& x = merged[a];
    const RawHit& y = merged[b];
    if (x.position != y.position) return x.position < y.position;
    if (x.vod_id != y.vod_id) return x.vod_id > y.vod_id;
    if (int c = compare_total(x.time, y.time)) return c < 0;
    return a < b;
  };
  // The order is total: picking the hits shown and sorting only them gives what sorting all
  // of them would.
  auto shown = order.begin() + static_cast<std::ptrdiff_t>(n);
  if (shown != order.end()) std::nth_element(order.begin(), shown, order.end(), before);
  std::sort(order.begin(), shown, before);
  res.hits.reserve(n);
  for (size_t i = 0; i < n; ++i) res.hits.push_back(convert_hit(merged[order[i]]));
  return res;
}

std::string search_results_text(const SearchResults& r) {
  JsonWriter w;
  w.reserve(256 + r.hits.size() * 320);
  w.open_object().key("hits").open_array();
  for (const auto& h : r.hits) {
    w.open_object();
    w.key("vod_id").integer(h.vod_id);
    w.key("source").string(h.source == HitSource::Speech ? "speech" : "chat");
    w.key("id").integer(h.id);
    w.key("time").number(h.time);
    w.key("end").number(h.end);
    w.key("lines").integer(h.lines);
    w.key("parts").open_array();
    for (const auto& p : h.parts) w.open_object().key("text").string(p.text).key("hit").boolean(p.hit).close_object();
    w.close_array();
    w.key("author").string(h.author);
    w.key("color").string(h.color);
    w.close_object();
  }
  w.close_array();
  w.key("truncated").boolean(r.truncated);
  w.key("query").raw(write_json(parsed_query_json(r.query)));
  w.close_object();
  return w.take();
}

}  // namespace larkspool
