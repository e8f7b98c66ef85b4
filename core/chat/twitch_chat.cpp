/*
 * Pages through a Twitch video's chat by second offset and hands it on as ChatMessages, one slice
 * per fetch_twitch_chat call. Each pass asks read_page for the comments from the current offset;
 * read_twitch_comment parses each node and settles its kind from the plain text. The loop then
 * drops comments outside the slice or already seen, and reports the rest with the offset to resume
 * from. The cheer words have to be in TwitchVideo before the first page is read, since every
 * comment is checked against them while it is parsed.
 */
#include "core/chat/twitch_chat.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/chat/chat_text.h"
#include "core/chat/messages.h"
#include "core/chat/pacing.h"
#include "core/hosts.h"
#include "core/log.h"
#include "core/sites/text_scan.h"
#include "core/sites/twitch.h"
#include "core/text.h"
#include "core/utc_time.h"

namespace larkspool {

const std::string_view twitch_comments_query =
    "query($id: ID!, $offset: Int) { video(id: $id) { comments(contentOffsetSeconds: $offset) {\n"
    "    edges { node { id contentOffsetSeconds createdAt commenter { displayName }\n"
    "        message { userColor fragments { text emote { emoteID } } } } }\n"
    "    pageInfo { hasNextPage } } } }";

const std::string_view twitch_cheer_query =
    "query($id: ID!) { cheerConfig { groups { nodes { prefix } } }\n"
    "            video(id: $id) { owner { cheer { cheerGroups { nodes { prefix } } } } } }";

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The id becomes a path segment of the picture URL, so only letters, digits and "_" pass. An empty
// id is refused too.
bool is_emote_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!is_ascii_alnum(c) && c != '_') return false;
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// The announcement texts of subscriptions and gifts, written as "{author} {what}".
std::optional<std::pair<ChatKind, double>> announced_kind(std::string_view plain, std::string_view author) {
  const size_t space = plain.find(' ');
  if (space == std::string_view::npos || !ascii_equal_nocase(plain.substr(0, space), author)) return std::nullopt;
  const std::string_view rest = plain.substr(space + 1);
  // "is gifting 5 ..." gives 5 and "subscribed at Tier 2" gives 2; text without a leading number
  // counts as 1.
  auto number_after = [&](std::string_view prefix) { return leading_number(rest.substr(prefix.size())).value_or(1); };
  if (rest.starts_with("subscribed at Tier ")) return std::pair(ChatKind::Sub, number_after("subscribed at Tier "));
  if (rest.starts_with("subscribed with Prime")) return std::pair(ChatKind::Sub, 1.0);
  if (rest.starts_with("is gifting ")) return std::pair(ChatKind::Gift, number_after("is gifting "));
  // The number after this prefix is the tier, not a count, so the amount is fixed at one gift.
  if (rest.starts_with("gifted a Tier ")) return std::pair(ChatKind::Gift, 1.0);
  return std::nullopt;
}

// The bits of every word that is a cheer word followed by digits only ("Cheer100").
double cheered_bits(std::string_view plain, const CheerPrefixes& cheers) {
  double bits = 0;
  for (std::string_view word : split_at_white_space(plain)) {
    // Splits the word at its first digit: "Cheer100" gives the prefix "cheer" and the digits
    // "100", while "Cheer100x" is skipped because its tail isn't all digits. A bare "100" has an
    // empty prefix, which the cheer set doesn't hold.
    size_t digit = 0;
    while (digit < word.size() && (word[digit] < '0' || word[digit] > '9')) ++digit;
    if (digit == word.size()) continue;
    const std::string_view digits = word.substr(digit);
    bool all_digits = true;
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (!all_digits || !cheers.contains(unicode_lower(word.substr(0, digit)))) continue;
    // The checks above leave one or more digits and nothing else: no sign, point or exponent.
    // Several cheers in one message add up, so "Cheer100 Cheer50" is 150.
    bits += *parse_double(digits);
  }
  return bits;
}

struct Page {
  std::vector<TwitchComment> comments;
  bool has_next = false;
};

Page read_page(const ChatNet& net, const TwitchVideo& video, int64_t offset, const CancelFlag& cancel) {
  Json body = {{"query", twitch_comments_query}, {"variables", {{"id", video.id}, {"offset", offset}}}};
  // paced_post is called inside the lambda, so each attempt goes through the pacing again instead
  // of reusing the first attempt's result.
  Json reply = ask_with_repeats(net, cancel, [&] { return post_graphql(paced_post(net, cancel), body); });
  // GraphQL reports a failed query inside an ordinary reply, so the error list is checked before
  // the data.
  if (const std::string* message = string_at(reply, "/errors/0/message"))
    throw Error("Twitch wouldn't give the chat: " + *message);
  // A missing "video" member means the reply has another shape; an explicit null is the answer for
  // a video that isn't there. The two get different errors.
  const Json* v = json_at(reply, "/data/video");
  if (!v) throw Error("unreadable chat from Twitch");
  if (v->is_null()) throw Error(std::string(chat_texts::twitch_vod_missing));
  Page page;
  // Nodes that can't be read are skipped and a missing edge list gives an empty page, so one odd
  // comment doesn't fail the download.
  if (const Json* edges = json_at(*v, "/comments/edges"); edges && edges->is_array())
    for (const Json& edge : *edges)
      if (const Json* node = json_at(edge, "/node"))
        if (auto comment = read_twitch_comment(*node, video.base, video.cheers))
          page.comments.push_back(std::move(*comment));
  // Anything but a literal true counts as no further page, which ends the slice.
  const Json* has_next = json_at(*v, "/comments/pageInfo/hasNextPage");
  page.has_next = has_next && has_next->is_boolean() && has_next->get<bool>();
  return page;
}

}  // namespace

CheerPrefixes built_in_cheer_prefixes() {
  return {"cheer",      "pridecheer",    "doodlecheer",  "biblethump",  "cheerwhal", "corgo",
          "scoops",     "uni",           "showlove",     "party",       "seemsgood", "pride",
          "kappa",      "frankerz",      "heyguys",      "dansgame",    "elegiggle", "trihard",
          "kreygasm",   "4head",         "swiftrage",    "notlikethis", "failfish",  "vohiyo",
          "pjsalt",     "mrdestructoid", "bday",         "ripcheer",    "shamrock",  "bitboss",
          "streamlabs", "muxy",          "holidaycheer", "goal",        "anon",      "charity"};
}

// Asks once, without ask_with_repeats, because the built-in list can stand in. The site's words
// are added to that list and never replace it; the set absorbs duplicates.
CheerPrefixes load_cheer_prefixes(const ChatNet& net, const std::string& video_id, const CancelFlag& cancel) {
  CheerPrefixes prefixes = built_in_cheer_prefixes();
  Json reply;
  try {
    reply = post_graphql(paced_post(net, cancel), twitch_question(twitch_cheer_query, {{"id", video_id}}));
  } catch (const Error& e) {
    log_line("Twitch's cheermotes: " + e.message() + "; using the built-in list");
    return prefixes;
  }
  // The site-wide groups and the channel's own are read independently: if one is missing or
  // malformed, the other still counts.
  for (std::string_view pointer : {"/data/cheerConfig/groups", "/data/video/owner/cheer/cheerGroups"}) {
    const Json* groups = json_at(reply, pointer);
    if (!groups || !groups->is_array()) continue;
    for (const Json& group : *groups) {
      const Json* nodes = json_at(group, "/nodes");
      if (!group.is_object() || !nodes || !nodes->is_array()) continue;
      for (const Json& node : *nodes) {
        const std::string* prefix = string_at(node, "/prefix");
        if (!node.is_object() || !prefix || prefix->empty()) continue;
        // Only prefixes made wholly of ASCII letters and digits are taken, so lowering A to Z is
        // enough to match the lower-cased words that cheered_bits looks up.
        bool plain = true;
        for (char c : *prefix) plain = plain && is_ascii_alnum(c);
        if (plain) prefixes.insert(lower_ascii(*prefix));
      }
    }
  }
  return prefixes;
}

std::optional<TwitchComment> read_twitch_comment(const Json& node, double base, const CheerPrefixes& cheers) {
  const std::string* id = string_at(node, "/id");
  const Json* offset = json_at(node, "/contentOffsetSeconds");
  if (!id || !offset || !offset->is_number()) return std::nullopt;
  TwitchComment out{*id, offset->get<double>(), {}};
  ChatMessage& m = out.message;
  // With base 100, an offset of 130 becomes time 30. A comment from before the base gets a
  // negative time; fetch_twitch_chat filters by the untouched offset.
  m.time = out.offset - base;
  if (const Json* fragments = json_at(node, "/message/fragments"); fragments && fragments->is_array())
    for (const Json& fragment : *fragments) {
      const std::string* text = string_at(fragment, "/text");
      const std::string* emote = string_at(fragment, "/emote/emoteID");
      // A fragment whose emote id is refused isn't lost: its text is kept as ordinary text.
      if (emote && is_emote_id(*emote))
        m.parts.push_back(ChatEmote{text ? *text : "", "https://" + std::string(kTwitchPictureHost) + "/emoticons/v2/" +
                                                           *emote + "/default/dark/1.0"});
      else push_text_part(m.parts, text ? *text : "");
    }
  const std::string* author = string_at(node, "/commenter/displayName");
  m.author = author ? *author : "?";
  if (const std::string* color = string_at(node, "/message/userColor"); color && is_hex_color(*color)) m.color = *color;
  if (const std::string* created = string_at(node, "/createdAt")) m.sent_at = parse_rfc3339(*created);

  // Needs the parts and the author filled in first, since an announcement is recognised by opening
  // with the author's name. An announcement wins over cheer words; with neither, the kind and
  // amount keep their defaults.
  const std::string plain = chat_plain_text(m.parts);
  if (auto announced = announced_kind(plain, m.author)) {
    m.kind = announced->first;
    m.amount = announced->second;
  } else if (double bits = cheered_bits(plain, cheers); bits > 0) {
    m.kind = ChatKind::Tip;
    m.amount = bits;
  }
  return out;
}

void fetch_twitch_chat(const ChatNet& net, const TwitchVideo& video, SliceRun slice) {
  // A slice finished earlier makes no request and sends no report.
  if (slice.position == twitch_slice_done) return;
  constexpr double inf = std::numeric_limits<double>::infinity();
  const bool last = slice.index + 1 == slice.count;
  double start = video.base, end = video.base;
  if (video.duration) {
    // Neighbouring slices compute their shared border with the same expression, so they neither
    // overlap nor leave a gap. A duration of 100 in 3 slices gives borders at 33 and 66 past the
    // base.
    start = video.base + std::floor(double(slice.index) * *video.duration / double(slice.count));
    end = video.base + std::floor(double(slice.index + 1) * *video.duration / double(slice.count));
  }
  // The last slice isn't cut at the rounded duration: it runs to last_end, or without end if there
  // is none. With no duration, start and end both stay at base for any other slice, which then
  // keeps nothing.
  if (last) end = video.last_end.value_or(inf);
  // Bounds the offsets that are requested even when end is infinite, and keeps the divisor of the
  // fraction finite when the duration is known.
  const double limit = video.duration ? video.base + *video.duration : inf;

  // Consecutive pages overlap, because the next one starts at the second of the last comment; ids
  // filter out the repeats.
  std::unordered_set<std::string> seen;
  std::vector<ChatMessage> held;
  try {
    for (int64_t offset = saturating_i64(slice.position);;) {
      Page page = read_page(net, video, offset, slice.stop);
      // The offset must grow on each pass or the loop would ask for the same page forever. From
      // 100, a last comment at 137 makes next 137, but one still at 100 makes it 101.
      int64_t next = offset + 1, reached = offset;
      if (!page.comments.empty()) {
        const int64_t last_offset = saturating_i64(page.comments.back().offset);
        next = last_offset > offset ? last_offset : offset + 1;
        reached = last_offset;
      }
      for (TwitchComment& c : page.comments)
        if (c.offset >= start && c.offset < end && seen.insert(c.id).second) held.push_back(std::move(c.message));
      // From start 100 to end 300, having reached 150 gives 0.25. Without a duration there is
      // nothing to measure against, so it stays 0 until the final report.
      const double fraction =
          video.duration ? clamp_fraction((double(reached) - start) / (std::min(end, limit) - start)) : 0;
      if (!(page.has_next && !page.comments.empty() && double(next) < end && double(next) <= limit)) {
        // Nothing will be read after this, so all held messages go out, including those of the
        // last second.
        slice.reports.send({slice.index, std::move(held), twitch_slice_done, 1});
        return;
      }
      // Lines in the second of the next offset come again with the next page's report.
      std::vector<ChatMessage> ready, later;
      // Adding the base back recovers the comment's offset. With next at 137, messages up to
      // second 136 are sent and those of 137 wait, so a run resumed at 137 reads that second again
      // without doubling anything already reported.
      for (ChatMessage& m : held)
        (std::floor(video.base + m.time) < double(next) ? ready : later).push_back(std::move(m));
      // These have to be carried over: their ids are in seen, so the next page's copies will be
      // dropped.
      held = std::move(later);
      slice.reports.send({slice.index, std::move(ready), double(next), fraction});
      offset = next;
    }
  } catch (...) {
    // Catches every exception type, cancellation included, and rethrows it unchanged.
    raise_flag(slice.stop);
    throw;
  }
}

}  // namespace larkspool
