/*
 * Stores chat messages, reads them back by VOD and time, and writes them as JSON. A message's
 * parts are kept twice: as JSON, from which lines are rebuilt, and as plain text made by
 * chat_plain_text. The readers that return whole lines select line_columns and decode them with
 * chat_line_from_row, so those two must change together. The JSON writers build on each other,
 * from one line to a list to windows with totals.
 */
#include "core/rows/chat.h"

#include "core/text.h"

#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/rows/enum_words.h"
#include "core/rows/json_fields.h"
#include "core/text.h"

namespace larkspool {

namespace {
// The code point at the start or end of a UTF-8 text; none for an empty text.
bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  int32_t i = 0;
  UChar32 c;
  // Malformed bytes give a negative c, which counts as no space.
  U8_NEXT(s.data(), i, int32_t(s.size()), c);
  return c >= 0 && u_isUWhiteSpace(c);
}
bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  int32_t i = int32_t(s.size());
  UChar32 c;
  // Steps back from the end to the start of the last code point, which may be several bytes long.
  U8_PREV(s.data(), 0, i, c);
  return c >= 0 && u_isUWhiteSpace(c);
}
}  // namespace

// Puts a space around emote names where neither side has one: "hi", emote Kappa, "there" gives "hi
// Kappa there". Two neighbouring text parts are joined as they are.
std::string chat_plain_text(const std::vector<ChatPart>& parts) {
  std::string out;
  bool prev_emote = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool emote = std::holds_alternative<ChatEmote>(parts[i]);
    const std::string& piece = emote ? std::get<ChatEmote>(parts[i]).name : std::get<ChatText>(parts[i]).text;
    if (i > 0 && (emote || prev_emote) && !ends_with_space(out) && !starts_with_space(piece)) out += ' ';
    out += piece;
    prev_emote = emote;
  }
  // An empty first part before an emote leaves a space at the front, which this trim removes.
  return std::string(trim_space(out));
}

// Reads by position, in the order of line_columns. The platform is not among the columns and stays
// unset.
ChatLine chat_line_from_row(const db::Row& row) {
  ChatLine l;
  l.id = row.i64(0);
  l.time = row.f64(1);
  l.author = row.text(2);
  l.color = row.opt_text(3);
  l.parts = read_chat_parts(row.text(4));
  l.kind = chat_kind_of_text(row.text(5));
  l.amount = row.opt_f64(6);
  return l;
}

namespace {
constexpr std::string_view line_columns = "id, time, author, color, parts, kind, amount";
}

// LIKE tests the stored JSON as text, not its structure. The rows come back as raw JSON in no set
// order.
std::vector<std::string> chat_parts_with_emotes(const Library& lib, int64_t vod_id) {
  return db::all_rows(
      lib, "SELECT parts FROM chat WHERE vod_id = ?1 AND parts LIKE '%\"emote\"%'",
      [](const db::Row& r) { return r.text(0); }, vod_id);
}

std::vector<ChatLine> chat_events(const Library& lib, int64_t vod_id) {
  return db::all_rows(
      lib,
      "SELECT " + std::string(line_columns) + " FROM chat WHERE vod_id = ?1 AND kind != 'message' ORDER BY time, id",
      chat_line_from_row, vod_id);
}

// Gives one window per range, in the order of the ranges. A range includes its start and not its
// end, so with 10-20 and 20-30 a message at 20 falls in the second alone.
std::vector<ChatWindow> chat_window(const Library& lib, int64_t vod_id,
                                    const std::vector<std::pair<double, double>>& ranges, int64_t cap) {
  std::vector<ChatWindow> out;
  if (ranges.empty()) return out;
  auto lines = lib.prepare("SELECT " + std::string(line_columns) +
                           " FROM chat WHERE vod_id = ?1 AND time >= ?2 AND time < ?3 ORDER BY time, id LIMIT ?4");
  auto count = lib.prepare("SELECT count(*) FROM chat WHERE vod_id = ?1 AND time >= ?2 AND time < ?3");
  // A view of the statement, made once and reused: after each step it reads the current row.
  db::Row line(lines);
  for (const auto& [start, end] : ranges) {
    ChatWindow w;
    lines.reset();
    lines.bind(1, vod_id).bind(2, start).bind(3, end).bind(4, cap);
    while (lines.step()) w.messages.push_back(chat_line_from_row(line));
    // Fewer rows than the cap means all were fetched, so the total is known: with a cap of 50, 12
    // rows give 12, while 50 rows need the count query. A cap of 0 fetches no messages and still
    // gets a total.
    if (static_cast<int64_t>(w.messages.size()) < cap) {
      w.total = static_cast<uint32_t>(w.messages.size());
    } else {
      count.reset();
      count.bind(1, vod_id).bind(2, start).bind(3, end);
      count.step();
      int64_t n = db::Row(count).i64(0);
      // Checked before the cast, which would silently wrap a larger count.
      if (n < 0 || n > int64_t(std::numeric_limits<uint32_t>::max()))
        throw Error("integer " + std::to_string(n) + " out of range", SqliteCode{25, 25});
      w.total = static_cast<uint32_t>(n);
    }
    out.push_back(std::move(w));
  }
  return out;
}

Json chat_line_json(const ChatLine& l) {
  Json j = {{"id", l.id},
            {"time", l.time},
            {"author", l.author},
            {"color", json_or_null(l.color)},
            {"parts", chat_parts_json(l.parts)},
            {"kind", chat_kind_name(l.kind)},
            {"amount", json_or_null(l.amount)}};
  // The key is left out when there is no platform, unlike color and amount, which are written as
  // null.
  if (l.platform && !l.platform->empty()) j["platform"] = *l.platform;
  return j;
}

Json chat_lines_json(const std::vector<ChatLine>& lines) {
  // Starting from an explicit array makes an empty list "[]" and not null.
  Json arr = Json::array();
  for (const auto& l : lines) arr.push_back(chat_line_json(l));
  return arr;
}

std::string write_chat_lines(const std::vector<ChatLine>& lines) { return write_json(chat_lines_json(lines)); }

Json chat_windows_json(const std::vector<ChatWindow>& windows) {
  Json arr = Json::array();
  for (const auto& w : windows) {
    Json o = Json::object();
    o["messages"] = chat_lines_json(w.messages);
    o["total"] = w.total;
    arr.push_back(std::move(o));
  }
  return arr;
}

std::string write_chat_windows(const std::vector<ChatWindow>& windows) {
  return write_json(chat_windows_json(windows));
}

// One prepared statement serves the whole batch. No transaction is opened here, so a caller that
// wants all or nothing must hold one.
void insert_chat_messages(const Library& lib, int64_t vod_id, std::span<const ChatMessage> messages) {
  if (messages.empty()) return;
  auto st = lib.prepare(
      "INSERT INTO chat (vod_id, time, author, color, text, parts, kind, amount, event_time) VALUES (?1, ?2, ?3, ?4, "
      "?5, ?6, ?7, ?8, ?9)");
  for (const ChatMessage& m : messages) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    st.reset();
    st.bind(1, vod_id)
        .bind(2, m.time)
        .bind(3, m.author)
        .bind(4, m.color)
        .bind(5, chat_plain_text(m.parts))
        .bind(6, write_chat_parts(m.parts))
        .bind(7, chat_kind_name(m.kind))
        .bind(8, m.amount)
        .bind(9, m.event_time);
    st.run();
  }
}

}  // namespace larkspool
