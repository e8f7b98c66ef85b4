#pragma once
// What a connection's searches keep between them: the VODs' windows of row ids in the chat
// and segments tables (vod_row_id_range; for the segments, also whether a VOD's lines run in
// the order of their ids and, read ahead, which of those lines have no words of the index),
// the library order with each VOD's place in it, and the full-text tokenizer (the
// statements they prepare are kept by the connection itself). Reading a window scans all of
// the VOD's rows, and a search over the library may want every VOD's; the order is read by
// every search, twice or more. A line's words change only with the line, so its window's
// lines without words are dropped with it.
// What they keep is looked at again as soon as the database has changed since the last
// look: another connection committed (SQLite's data version of this connection) or this
// connection wrote (its total of changed rows). A table's windows are then dropped for the
// VODs that rows were added to since (rows take ids above every one before them), and every
// one of them when a row was deleted or moved; the order when it or a channel changed (the
// library counts those changes in change_counts). So nothing kept is ever older than the
// rows it stands for, and a library being transcribed into keeps the order and the
// windows of the VODs it is not writing to. The tokenizer belongs to the connection it was
// made on: the first use with another one drops it. The row ids a search's MATCH texts
// answer are kept for that search alone: it drops them as it ends, and the next one as it
// starts. A search that reads only up to a VOD of the order (reading_end) may keep only the
// ids from some id up, which hold every one of those VODs' ids; it drops them before it
// reads further.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/fts_tokenizer.h"
#include "core/db/library.h"
#include "core/rows/vod_tables.h"

namespace larkspool {

// A listed VOD in the library order, with its channel as the from: filter compares it (none
// for a NULL or a value that is not text).
struct OrderedVod {
  int64_t vod_id = 0;
  int64_t position = 0;
  std::optional<std::string> channel;
};

class VodRanges {
public:
  VodRanges();
  ~VodRanges();
  // Moved only while nothing is lent.
  VodRanges(VodRanges&&) noexcept;
  VodRanges& operator=(VodRanges&&) noexcept;

  // Drops every window and the order when the database changed since the last call. A
  // search calls it as it starts.
  void refresh(const Library& lib);
  // The VOD's window as vod_row_id_range answers it, read once until the next change.
  std::pair<int64_t, int64_t> of(const Library& lib, VodTable table, std::optional<int64_t> vod);
  // A kept transcript window whose VOD's lines are exactly its ids in the order of the lines
  // (vod_line_window), with the ids of its lines that have no words of the index, ascending,
  // once learn_windows has read them (none before).
  struct LinedWindow {
    int64_t first = 0, last = 0;
    const std::vector<int64_t>* wordless = nullptr;
  };
  // The one that holds the line `id`; none where no such window does.
  std::optional<LinedWindow> lined_window_holding(int64_t id) const;
  // The VOD's kept transcript window when its lines are exactly its ids in line order: the
  // lines are then read along the table's own order. None otherwise.
  std::optional<std::pair<int64_t, int64_t>> lined_lines(int64_t vod) const;
  // lined_window_holding for ids asked in ascending order: the window of the id before is
  // looked at first, the kept ones searched only when the ids leave it.
  class LinedWalk {
  public:
    explicit LinedWalk(const VodRanges& ranges);
    std::optional<LinedWindow> holding(int64_t id);

  private:
    const VodRanges& ranges_;
    std::optional<LinedWindow> at_;
  };
  // Whether the VOD's window is kept.
  bool knows(VodTable table, int64_t vod) const;
  // Reads both windows of up to `at_most` listed VODs that lack one or, where the lines run
  // in the order of their ids, the lines without words, in library order (the VODs a search
  // reads first); true when every listed VOD's are kept then.
  bool learn_windows(const Library& lib, size_t at_most);
  // Whether the library order is kept.
  bool knows_order() const { return order_.has_value(); }
  // Counts one walk from a line of the VOD to its neighbour made without the VOD's window
  // (a few reads of the index each); true once the walks since the last change cost about
  // what one read of its transcript window does, which then is worth reading: the walks'
  // whole cost is at most twice what knowing the window from the start would have cost.
  bool walked_enough(int64_t vod);
  // How many of the (vod, place) pairs of listed VODs from `first` on have no window kept yet.
  size_t unknown(VodTable table, const std::vector<std::pair<int64_t, int64_t>>& order, size_t first = 0) const;
  // The listed VODs in library order (places ascending, then newer ids first), read once
  // until the next change.
  const std::vector<OrderedVod>& order(const Library& lib);
  // A listed VOD's place in that order; none for a VOD not listed.
  std::optional<int64_t> position_of(const Library& lib, int64_t vod);
  const db::FtsTokenizer& tokenizer(const Library& lib);
  // The row ids a MATCH text answers within a range, kept by the search that read them for
  // its own later reads of the same (refresh and forget_matches drop them); none when not kept.
  const std::vector<int64_t>* matched(VodTable table, const std::string& match,
                                      std::pair<int64_t, int64_t> range) const;
  // `from`: the ids are only those from there up.
  void keep_matched(VodTable table, const std::string& match, std::pair<int64_t, int64_t> range,
                    std::vector<int64_t> ids, std::optional<int64_t> from = std::nullopt);
  void forget_matches() { matched_.clear(); }
  // Drops the ids kept from some id up only.
  void forget_partial_matches();

private:
  void same_connection(const Library& lib);
  // What a table was at the last look: its rows deleted or moved, and its highest id.
  struct TableStamp {
    int64_t changed = 0;
    int64_t last = 0;
  };
  struct Stamps {
    TableStamp tables[2];  // per VodTable
    int64_t order = 0;     // the order's and the channels' changes
  };
  static Stamps read_stamps(const Library& lib);
  void drop_windows(VodTable table);
  // Whether both windows of the VOD are kept, and its lines without words where its lines
  // are in order.
  bool learned(int64_t vod) const;
  void learn_wordless(const Library& lib, int64_t vod);
  void drop_window(VodTable table, int64_t vod);
  // More rows added than this and every window of the table is dropped: reading which VODs
  // they went to would cost about what reading the windows again does.
  static constexpr int64_t NEW_ROWS_READ = 10000;

  std::optional<std::pair<int64_t, int64_t>> stamp_;                     // (data version, rows changed here)
  std::optional<Stamps> seen_;                                           // at stamp_
  std::unordered_map<int64_t, std::pair<int64_t, int64_t>> windows_[2];  // per VodTable
  struct Lined {
    int64_t last = 0;
    std::optional<std::vector<int64_t>> wordless;
  };
  std::map<int64_t, Lined> lined_;                                       // the windows in line order, by first id
  // The entry of lined_ that is exactly this window; none when its lines are not in order.
  Lined* lined_of(std::pair<int64_t, int64_t> window);
  const Lined* lined_of(std::pair<int64_t, int64_t> window) const;
  std::unordered_map<int64_t, uint32_t> walks_;                          // per VOD without a window
  std::optional<std::vector<OrderedVod>> order_;
  // The VODs of order_ before this place have both windows kept (learn_windows).
  size_t learned_through_ = 0;
  // The places of order_, by VOD.
  std::optional<std::unordered_map<int64_t, int64_t>> positions_;
  const void* connection_ = nullptr;  // what the tokenizer was made on
  std::unique_ptr<db::FtsTokenizer> tokenizer_;
  struct Matched {
    std::vector<int64_t> ids;
    bool partial = false;
  };
  std::map<std::tuple<int, std::string, int64_t, int64_t>, Matched> matched_;
};

}  // namespace larkspool
