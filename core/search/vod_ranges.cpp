/*
 * Keeps row id windows per VOD, the library order, a tokenizer and one search's MATCH answers in
 * memory, filling each on first use and dropping on a change as little as the change counts allow.
 * A search starts with refresh, which compares the database with the last look; of, order,
 * position_of and learn_windows then read again whatever is absent. Each segments window in line
 * order has a twin in lined_, keyed by its first id, so the two are dropped together.
 * learned_through_ marks how far into order_ everything is kept, and goes back to zero when
 * windows are dropped or the order is read anew.
 */
#include "core/search/vod_ranges.h"

#include <algorithm>
#include <string_view>

#include "core/db/row.h"
#include "core/db/tables.h"
#include "core/error.h"
#include "core/search/index_tokens.h"
#include "core/text.h"

namespace larkspool {

VodRanges::VodRanges() = default;
VodRanges::~VodRanges() = default;
VodRanges::VodRanges(VodRanges&&) noexcept = default;
VodRanges& VodRanges::operator=(VodRanges&&) noexcept = default;

void VodRanges::same_connection(const Library& lib) {
  if (connection_ == lib.handle()) return;
  tokenizer_.reset();
  connection_ = lib.handle();
}

void VodRanges::refresh(const Library& lib) {
  // Comes before the early return: the ids belong to one search, so they go even when the database
  // has not changed.
  matched_.clear();
  std::pair<int64_t, int64_t> now;
  {
    db::Statement st = lib.prepare_kept("SELECT data_version, total_changes() FROM pragma_data_version");
    st.step();
    db::Row r(st);
    now = {r.i64(0), r.i64(1)};
  }
  if (stamp_ == now) return;
  // Read after the version: a commit in between is seen here, and counted again next time.
  std::optional<Stamps> stamps;
  try {
    stamps = read_stamps(lib);
  } catch (const Error&) {
    // A library without the change counts: everything goes, as on any change.
  }
  for (VodTable table : {VodTable::Segments, VodTable::Chat}) {
    const auto t = static_cast<size_t>(table);
    std::optional<TableStamp> seen;
    if (seen_) seen = seen_->tables[t];
    // With {changed 4, last 900} seen, {4, 950} drops only the VODs that own ids above 900, {4,
    // 11000} drops the whole table's windows because 10,100 is over NEW_ROWS_READ, and so does {5,
    // 950}. A highest id that fell is taken as a deletion. Nothing seen yet counts as a change.
    if (!stamps || !seen || stamps->tables[t].changed != seen->changed || stamps->tables[t].last < seen->last) {
      drop_windows(table);
    } else if (stamps->tables[t].last > seen->last) {
      // Rows were only added: only the VODs they were added to have other windows now.
      if (stamps->tables[t].last - seen->last > NEW_ROWS_READ) {
        drop_windows(table);
      } else {
        db::Statement st =
            lib.prepare_kept("SELECT DISTINCT vod_id FROM " + std::string(db::table_name(table)) + " WHERE id > ?1");
        st.bind(1, seen->last);
        db::Row r(st);
        while (st.step()) drop_window(table, r.i64(0));
      }
    }
  }
  // learned_through_ can stay as it is here: order() zeroes it on the next read, and unknown()
  // looks at it only while order_ is set.
  if (!stamps || !seen_ || stamps->order != seen_->order) {
    order_.reset();
    positions_.reset();
  }
  // Empty when the counts could not be read, so the next change drops everything as well.
  seen_ = stamps;
  walks_.clear();
  // Set last: if a read above throws, the old stamp stays and the next call compares again.
  stamp_ = now;
}

VodRanges::Stamps VodRanges::read_stamps(const Library& lib) {
  db::Statement st = lib.prepare_kept(
      "SELECT (SELECT changed FROM change_counts WHERE name = 'segments'), (SELECT coalesce(max(id), 0) FROM "
      "segments), (SELECT changed FROM change_counts WHERE name = 'chat'), (SELECT coalesce(max(id), 0) FROM chat), "
      "(SELECT changed FROM change_counts WHERE name = 'order')");
  // The highest ids are coalesced to 0 for an empty table, so only a missing count can be null
  // below. Either throw makes refresh drop everything.
  if (!st.step()) throw Error("no change counts");
  db::Row r(st);
  if (r.is_null(0) || r.is_null(2) || r.is_null(4)) throw Error("no change counts");
  Stamps out;
  out.tables[static_cast<size_t>(VodTable::Segments)] = TableStamp{r.i64(0), r.i64(1)};
  out.tables[static_cast<size_t>(VodTable::Chat)] = TableStamp{r.i64(2), r.i64(3)};
  out.order = r.i64(4);
  return out;
}

void VodRanges::drop_windows(VodTable table) {
  // The VODs before this place no longer all have their windows, so learn_windows has to start
  // over; those still kept are skipped without a read.
  learned_through_ = 0;
  windows_[static_cast<size_t>(table)].clear();
  if (table == VodTable::Segments) lined_.clear();
}

void VodRanges::drop_window(VodTable table, int64_t vod) {
  learned_through_ = 0;
  auto& windows = windows_[static_cast<size_t>(table)];
  auto it = windows.find(vod);
  if (it == windows.end()) return;
  // Has to come before the window is erased, since lined_ is found through the window's ids.
  if (table == VodTable::Segments && lined_of(it->second)) lined_.erase(it->second.first);
  windows.erase(it);
}

std::pair<int64_t, int64_t> VodRanges::of(const Library& lib, VodTable table, std::optional<int64_t> vod) {
  // A range asked for without a VOD is read each time and not kept.
  if (!vod) return vod_row_id_range(lib, table, vod);
  auto& windows = windows_[static_cast<size_t>(table)];
  auto it = windows.find(*vod);
  if (it == windows.end()) {
    if (table == VodTable::Segments) {
      // The same pass over the VOD's lines tells whether they are in the order of their ids.
      db::Statement st = lib.prepare_kept(vod_line_window_sql());
      VodLineWindow w = vod_line_window(st, *vod);
      // The lines without words stay unread (nullopt) until learn_wordless.
      if (w.in_line_order) lined_.emplace(w.ids.first, Lined{w.ids.second, std::nullopt});
      it = windows.emplace(*vod, w.ids).first;
    } else {
      db::Statement st = lib.prepare_kept(vod_row_id_range_sql(table));
      it = windows.emplace(*vod, vod_row_id_range(st, *vod)).first;
    }
  }
  return it->second;
}

std::optional<VodRanges::LinedWindow> VodRanges::lined_window_holding(int64_t id) const {
  // Finds the first window that starts after the id and steps back one. With windows 1..10 and
  // 20..30, id 20 lands on the second, while id 15 lands on the first and is past its end, so
  // none.
  auto it = lined_.upper_bound(id);
  if (it == lined_.begin()) return std::nullopt;
  --it;
  if (id > it->second.last) return std::nullopt;
  return LinedWindow{it->first, it->second.last, it->second.wordless ? &*it->second.wordless : nullptr};
}

std::optional<std::pair<int64_t, int64_t>> VodRanges::lined_lines(int64_t vod) const {
  const auto& lines = windows_[static_cast<size_t>(VodTable::Segments)];
  auto it = lines.find(vod);
  if (it == lines.end() || !lined_of(it->second)) return std::nullopt;
  return it->second;
}

VodRanges::LinedWalk::LinedWalk(const VodRanges& ranges) : ranges_(ranges) {}

// The window held is a copy whose wordless pointer leads into lined_, so a walk must end before
// windows are dropped.
std::optional<VodRanges::LinedWindow> VodRanges::LinedWalk::holding(int64_t id) {
  if (!at_ || id < at_->first || id > at_->last) at_ = ranges_.lined_window_holding(id);
  return at_;
}

bool VodRanges::walked_enough(int64_t vod) {
  // A window's read steps each of the VOD's lines once, and a walk costs about what
  // stepping 60 of them does: 32 walks are about one read of a window of 2,000 lines.
  static constexpr uint32_t WALKS_PER_WINDOW = 32;
  // Calls 1 to 31 for a VOD answer false, the 32nd and later ones true, until refresh clears the
  // counts on a change.
  return ++walks_[vod] >= WALKS_PER_WINDOW;
}

bool VodRanges::knows(VodTable table, int64_t vod) const { return windows_[static_cast<size_t>(table)].count(vod) > 0; }

// With five VODs listed, none kept and at_most 2, three calls answer false, false, true and leave
// learned_through_ at 2, 4 and 5. VODs already kept don't count towards at_most.
bool VodRanges::learn_windows(const Library& lib, size_t at_most) {
  const std::vector<OrderedVod>& vods = order(lib);
  size_t read = 0;
  for (; learned_through_ < vods.size(); ++learned_through_) {
    const int64_t v = vods[learned_through_].vod_id;
    if (learned(v)) continue;
    if (read == at_most) return false;
    of(lib, VodTable::Segments, v);
    of(lib, VodTable::Chat, v);
    learn_wordless(lib, v);
    ++read;
  }
  return true;
}

const VodRanges::Lined* VodRanges::lined_of(std::pair<int64_t, int64_t> window) const {
  auto it = lined_.find(window.first);
  // The first id alone is not enough: with 101..150 in lined_, (101, 150) is found and (101, 180)
  // is not.
  return it != lined_.end() && it->second.last == window.second ? &it->second : nullptr;
}

VodRanges::Lined* VodRanges::lined_of(std::pair<int64_t, int64_t> window) {
  return const_cast<Lined*>(std::as_const(*this).lined_of(window));
}

bool VodRanges::learned(int64_t vod) const {
  const auto& lines = windows_[static_cast<size_t>(VodTable::Segments)];
  auto it = lines.find(vod);
  if (it == lines.end() || !knows(VodTable::Chat, vod)) return false;
  const Lined* lined = lined_of(it->second);
  // A VOD whose lines are not in order has no list of wordless lines to wait for.
  return !lined || lined->wordless.has_value();
}

// Works only on a window that of() has already kept in line order, and does nothing once the list
// is there.
void VodRanges::learn_wordless(const Library& lib, int64_t vod) {
  const auto& lines = windows_[static_cast<size_t>(VodTable::Segments)];
  auto it = lines.find(vod);
  if (it == lines.end()) return;
  Lined* lined = lined_of(it->second);
  if (!lined || lined->wordless) return;
  const auto [first, last] = it->second;
  // A line's count of words in the index is a varint, none exactly when its first byte is
  // zero (a blob from x'00' up to x'01'). Every line has a count as a rule: their number
  // tells, in the same pass.
  std::vector<int64_t> wordless;
  {
    db::Statement st = lib.prepare_kept(
        "SELECT count(sz), group_concat(id) FILTER (WHERE sz >= x'00' AND sz < x'01') FROM segments_fts_docsize "
        "WHERE id BETWEEN ?1 AND ?2");
    st.bind(1, first).bind(2, last);
    st.step();
    db::Row r(st);
    // Such a window holds every id between its ends, so 101..110 needs 10 counts. With 9, this
    // pass's list is left unused and the lines are read one by one below.
    const bool all_counted = r.i64(0) == last - first + 1;
    if (all_counted && !r.is_null(1)) {
      std::string_view list = r.view(1);
      // For "105,103" the first comma is at 3 and the next search starts at 4; finding none, it
      // takes the rest up to the size.
      for (size_t at = 0; at < list.size();) {
        size_t comma = std::min(list.find(',', at), list.size());
        std::optional<int64_t> id = parse_i64(list.substr(at, comma - at));
        if (!id) throw Error("a line's id is not a number");
        wordless.push_back(*id);
        at = comma + 1;
      }
    }
    st.reset();
    if (!all_counted) {
      // A line the index has no count for is told from its text.
      db::Statement each = lib.prepare_kept(
          "SELECT s.id, substr(d.sz, 1, 1) <> x'00', s.text FROM segments s LEFT JOIN segments_fts_docsize d ON d.id = "
          "s.id WHERE s.id BETWEEN ?1 AND ?2");
      each.bind(1, first).bind(2, last);
      db::Row e(each);
      const db::FtsTokenizer& tok = tokenizer(lib);
      while (each.step()) {
        // Null means the index has no count for the line, so its text is tokenized instead.
        const bool words = e.is_null(1) ? has_index_words(tok, e.view(2)) : e.i64(1) != 0;
        if (!words) wordless.push_back(e.i64(0));
      }
      each.reset();
    }
  }
  // group_concat promises no order, and the list is handed out as ascending.
  std::sort(wordless.begin(), wordless.end());
  // An empty list is kept too: it says the lines were read and all have words, unlike nullopt.
  lined->wordless = std::move(wordless);
}

size_t VodRanges::unknown(VodTable table, const std::vector<std::pair<int64_t, int64_t>>& order, size_t first) const {
  // Read ahead through the whole order, every listed VOD's windows are kept.
  if (order_ && learned_through_ >= order_->size()) return 0;
  const auto& windows = windows_[static_cast<size_t>(table)];
  size_t n = 0;
  for (size_t k = first; k < order.size(); ++k) n += windows.count(order[k].first) == 0;
  return n;
}

const std::vector<OrderedVod>& VodRanges::order(const Library& lib) {
  if (order_) return *order_;
  // Filled apart from order_, so a read that throws leaves no half order behind.
  std::vector<OrderedVod> out;
  {
    db::Statement st = lib.prepare_kept(
        "SELECT o.vod_id, o.position, CASE WHEN typeof(vods.channel) = 'text' THEN vods.channel END\n"
        "FROM vod_order o JOIN vods ON vods.id = o.vod_id ORDER BY o.position, o.vod_id DESC");
    db::Row row(st);
    while (st.step()) out.push_back(OrderedVod{row.i64(0), row.i64(1), row.opt_text(2)});
  }
  order_ = std::move(out);
  learned_through_ = 0;
  positions_.reset();
  return *order_;
}

std::optional<int64_t> VodRanges::position_of(const Library& lib, int64_t vod) {
  if (!order_ || !positions_) {
    // Must run before positions_ is created, because a fresh read of the order resets positions_.
    const std::vector<OrderedVod>& listed = order(lib);
    positions_.emplace();
    positions_->reserve(listed.size());
    for (const OrderedVod& o : listed) positions_->emplace(o.vod_id, o.position);
  }
  auto it = positions_->find(vod);
  if (it == positions_->end()) return std::nullopt;
  return it->second;
}

// The reference holds until a call with another connection replaces the tokenizer.
const db::FtsTokenizer& VodRanges::tokenizer(const Library& lib) {
  same_connection(lib);
  if (!tokenizer_) tokenizer_ = std::make_unique<db::FtsTokenizer>(lib);
  return *tokenizer_;
}

// The key is the exact text and range: a wider range kept earlier does not answer a narrower one.
// The pointer is good until the entry is dropped or kept anew.
const std::vector<int64_t>* VodRanges::matched(VodTable table, const std::string& match,
                                               std::pair<int64_t, int64_t> range) const {
  auto it = matched_.find({static_cast<int>(table), match, range.first, range.second});
  return it == matched_.end() ? nullptr : &it->second.ids;
}

void VodRanges::keep_matched(VodTable table, const std::string& match, std::pair<int64_t, int64_t> range,
                             std::vector<int64_t> ids, std::optional<int64_t> from) {
  // For the range 100..900, a from of 500 makes the ids partial; 100 or less leaves nothing out,
  // so they count as whole.
  matched_[{static_cast<int>(table), match, range.first, range.second}] =
      Matched{std::move(ids), from && *from > range.first};
}

void VodRanges::forget_partial_matches() {
  std::erase_if(matched_, [](const auto& kept) { return kept.second.partial; });
}

}  // namespace larkspool
