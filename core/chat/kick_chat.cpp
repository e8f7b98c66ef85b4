/*
 * Walks one slice of a Kick VOD's chat history backwards, page after page, and sends the messages
 * that fall inside the slice to the storing thread. fetch_kick_chat asks read_page for the page
 * before its cursor; read_page repeats transient failures and hands the JSON messages to
 * read_kick_message, which splits the content into parts and chooses the kind. Times stay in Unix
 * seconds until fetch_kick_chat makes them relative to the video's start. The cursor sent with a
 * page is the position from which a later run can resume.
 */
#include "core/chat/kick_chat.h"

#include <algorithm>
#include <unordered_set>

#include "core/chat/chat_text.h"
#include "core/chat/pacing.h"
#include "core/hosts.h"
#include "core/text.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

// Empty counts as no number, so "[emote::x]" stays text.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "hi [emote:37:Clap]!" gives the text "hi ", the emote Clap with 37 in its link, and the text
// "!". At a token without "]", without a colon or with a non-numeric id, everything from the end
// of the last good token on becomes one text part.
std::vector<ChatPart> kick_parts(std::string_view content) {
  std::vector<ChatPart> parts;
  constexpr std::string_view opening = "[emote:";
  for (size_t at = 0;;) {
    const size_t token = content.find(opening, at);
    if (token == std::string_view::npos) {
      push_text_part(parts, content.substr(at));
      return parts;
    }
    const size_t close = content.find(']', token);
    const std::string_view inside = close == std::string_view::npos
                                        ? std::string_view()
                                        : content.substr(token + opening.size(), close - token - opening.size());
    const size_t colon = inside.find(':');
    if (close == std::string_view::npos || colon == std::string_view::npos || !all_digits(inside.substr(0, colon))) {
      push_text_part(parts, content.substr(at));
      return parts;
    }
    push_text_part(parts, content.substr(at, token - at));
    parts.push_back(ChatEmote{
        std::string(inside.substr(colon + 1)),
        "https://" + std::string(kKickFileHost) + "/emotes/" + std::string(inside.substr(0, colon)) + "/fullsize"});
    at = close + 1;
  }
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The kind by the announcement account's texts.
std::pair<ChatKind, std::optional<double>> announced_kind(std::string_view content) {
  // Needs a part that the content holds: with npos from find, the sum would wrap round to a
  // meaningless offset.
  auto after = [&](std::string_view part) { return leading_number(content.substr(content.find(part) + part.size())); };
  // Tested before gifts because " just gifted " also contains " gifted ". Without a readable
  // number the later tests decide.
  if (holds(content, " just gifted ") && holds(content, " KICKs"))
    if (auto kicks = after(" just gifted ")) return {ChatKind::Tip, kicks};
  // An announcement without a readable count stands for one sub.
  if (holds(content, " gifted ") && holds(content, " sub")) return {ChatKind::Gift, after(" gifted ").value_or(1)};
  if (holds(content, " has subbed") || holds(content, " just subscribed") || holds(content, " has subscribed"))
    return {ChatKind::Sub, std::nullopt};
  return {ChatKind::Message, std::nullopt};
}

struct Page {
  std::vector<KickRecord> records;
  std::optional<int64_t> next;
};

Page read_page(const ChatNet& net, const KickVideo& video, int64_t cursor, const CancelFlag& cancel) {
  const std::string url = "https://" + std::string(kKickApiHost) + "/api/v1/chat/" + std::to_string(video.channel_id) +
                          "/history?cursor=" + std::to_string(cursor);
  Json reply =
      ask_with_repeats(net, cancel, [&] { return request_json(net, url, std::nullopt, std::nullopt, cancel); });
  const Json* data = json_at(reply, "/data");
  // Thrown outside ask_with_repeats and without Transient, so a reply of the wrong shape ends the
  // slice at once.
  if (!reply.is_object() || !data) throw Error("unreadable chat from Kick");
  Page page;
  if (const Json* messages = json_at(*data, "/messages"); messages && messages->is_array())
    for (const Json& m : *messages)
      if (auto record = read_kick_message(m)) page.records.push_back(std::move(*record));
  // A missing or unreadable cursor leaves next empty, which fetch_kick_chat takes as the end of
  // the history.
  if (const std::string* next = string_at(*data, "/cursor")) page.next = parse_i64(*next);
  return page;
}

}  // namespace

bool is_kickbot(std::string_view author) { return ascii_equal_nocase(author, "kickbot"); }

std::optional<KickRecord> read_kick_message(const Json& message) {
  const std::string* id = string_at(message, "/id");
  const std::string* created = string_at(message, "/created_at");
  const std::string* content = string_at(message, "/content");
  std::optional<double> created_at = created ? parse_rfc3339(*created) : std::nullopt;
  if (!id || !created_at || !content) return std::nullopt;
  KickRecord out{*id, *created_at, {}, std::nullopt};
  ChatMessage& m = out.message;
  const std::string* author = string_at(message, "/sender/username");
  m.author = author ? *author : "?";
  if (const std::string* color = string_at(message, "/sender/identity/color"); color && is_hex_color(*color))
    m.color = *color;
  m.parts = kick_parts(*content);

  std::optional<std::string> celebration;
  if (const std::string* metadata = string_at(message, "/metadata")) {
    // The metadata is JSON inside a JSON string and needs a parse of its own.
    try {
      Json meta = parse_json(*metadata).root;
      if (const std::string* type = string_at(meta, "/celebration/type")) celebration = *type;
      if (const std::string* when = string_at(meta, "/celebration/created_at"))
        out.celebrated_at = parse_rfc3339(*when);
    } catch (const Error&) {
      // metadata that is no JSON says nothing
    }
  }
  // The celebration type goes before the announcement texts, so a renewal is a Sub whoever its
  // author is.
  if (celebration == "subscription_renewed") {
    m.kind = ChatKind::Sub;
  } else if (is_kickbot(m.author)) {
    auto [kind, amount] = announced_kind(*content);
    m.kind = kind;
    m.amount = amount;
  }
  return out;
}

void fetch_kick_chat(const ChatNet& net, const KickVideo& video, SliceRun slice) {
  // A slice finished in an earlier run sends no report; run_slices has already counted it as 1.
  if (slice.position == kick_slice_done) return;
  const bool last = slice.index + 1 == slice.count;
  const double n = double(slice.count);
  // Slices are half-open so that a message on a border belongs to one of them: with 3600 s and 4
  // slices, slice 1 runs from 900 up to but not including 1800.
  const double start = video.start + video.duration * double(slice.index) / n;
  const double end = video.start + video.duration * double(slice.index + 1) / n;
  std::unordered_set<std::string> seen;
  try {
    for (int64_t cursor = saturating_i64(slice.position);;) {
      Page page = read_page(net, video, cursor, slice.stop);
      // The earliest time this page got to. Messages outside the slice lower it too, as they show
      // how far back the walk is; an empty page leaves it at the cursor.
      double reached = std::min(double(cursor) / 1e6, end);
      std::vector<ChatMessage> taken;
      for (KickRecord& r : page.records) {
        reached = std::min(reached, r.created_at);
        const bool inside = r.created_at >= start && (r.created_at < end || (last && r.created_at <= video.end));
        if (!inside || !seen.insert(r.id).second) continue;
        ChatMessage& m = r.message;
        m.time = r.created_at - video.start;
        m.sent_at = r.created_at;
        // apply_kickbot_rule later compares this with the announcements' times, so both must count
        // from the video's start.
        if (r.celebrated_at && m.kind == ChatKind::Sub) m.event_time = *r.celebrated_at - video.start;
        taken.push_back(std::move(m));
      }
      // A cursor that doesn't go back would ask for the same pages without end, so it finishes the
      // slice like a missing one.
      if (!page.next || *page.next >= cursor || reached < start) {
        slice.reports.send({slice.index, std::move(taken), kick_slice_done, 1});
        return;
      }
      // The position goes out together with the lines read before it, so that they can be stored
      // as one. For a slice from 1000 to 2000 that has reached 1750 the fraction is 0.25.
      slice.reports.send(
          {slice.index, std::move(taken), double(*page.next), clamp_fraction((end - reached) / (end - start))});
      cursor = *page.next;
    }
  } catch (...) {
    raise_flag(slice.stop);
    throw;
  }
}

}  // namespace larkspool
