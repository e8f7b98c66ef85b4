/*
 * Turns the lines of a live-chat replay into ChatMessages and stores them in batches.
 * live_chat_messages parses a line and gives its actions to read_action, which lets find_renderer
 * choose the kind and the leading text and then adds the message's runs. LiveChatParser gathers
 * the results in batch_ and stores them when enough lines or enough time have come together. The
 * caller has to call flush after the last line, since parse_line leaves a batch that isn't due in
 * memory.
 */
#include "core/chat/live_chat_parser.h"

#include <algorithm>
#include <cmath>

#include "core/chat/chat_text.h"
#include "core/sites/text_scan.h"
#include "core/text.h"

namespace larkspool {

namespace {

// The numbers come as JSON strings. Infinity and NaN count as none, so they can't become a
// message's time.
std::optional<double> decimal_at(const Json& root, std::string_view pointer) {
  const std::string* text = string_at(root, pointer);
  auto value = text ? parse_double(*text) : std::nullopt;
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// What read_action needs from an item: r points into the item's JSON and is valid as long as that
// lives, prefix is text put before the message, and runs says whether the message's own runs are
// read.
struct Renderer {
  const Json* r = nullptr;
  ChatKind kind = ChatKind::Message;
  std::string prefix;
  bool runs = false;
};

std::optional<Renderer> find_renderer(const Json& item) {
  if (const Json* r = json_at(item, "/liveChatTextMessageRenderer")) return Renderer{r, ChatKind::Message, "", true};
  if (const Json* r = json_at(item, "/liveChatPaidMessageRenderer")) {
    const std::string* amount = string_at(*r, "/purchaseAmountText/simpleText");
    return Renderer{r, ChatKind::Tip, amount ? *amount : "", true};
  }
  if (const Json* r = json_at(item, "/liveChatPaidStickerRenderer")) {
    const std::string* amount = string_at(*r, "/purchaseAmountText/simpleText");
    // Trimmed because a missing amount would leave a leading space: "$5.00" gives "$5.00 Super
    // Sticker", no amount gives "Super Sticker".
    return Renderer{r, ChatKind::Tip, std::string(trim_space((amount ? *amount : "") + " Super Sticker")), false};
  }
  if (const Json* r = json_at(item, "/liveChatMembershipItemRenderer")) {
    auto header = youtube_text(*r, "/headerSubtext");
    if (!header) header = youtube_text(*r, "/headerPrimaryText");
    return Renderer{r, ChatKind::Sub, header.value_or(""), true};
  }
  // The pointer goes down to the inner header, so read_action looks for the author there and not
  // in the outer renderer.
  if (const Json* r = json_at(item,
                              "/liveChatSponsorshipsGiftPurchaseAnnouncementRenderer/header/"
                              "liveChatSponsorshipsHeaderRenderer"))
    return Renderer{r, ChatKind::Gift, youtube_text(*r, "/primaryText").value_or(""), false};
  return std::nullopt;
}

void add_run(std::vector<ChatPart>& parts, const Json& run) {
  if (const std::string* text = string_at(run, "/text")) {
    push_text_part(parts, *text);
    return;
  }
  const Json* emoji = json_at(run, "/emoji");
  if (!emoji || !emoji->is_object()) return;
  const std::string* shortcut = string_at(*emoji, "/shortcuts/0");
  const std::string* picture = string_at(*emoji, "/image/thumbnails/0/url");
  const Json* custom = json_at(*emoji, "/isCustomEmoji");
  // A custom emoji needs both a shortcut and an https picture to become an emote; otherwise its id
  // is added as text. The type is tested before get<bool>, which throws on anything but a boolean.
  if (shortcut && picture && picture->starts_with("https://") && custom && custom->is_boolean() && custom->get<bool>())
    parts.push_back(ChatEmote{*shortcut, *picture});
  else if (const std::string* id = string_at(*emoji, "/emojiId")) push_text_part(parts, *id);
}

std::optional<ChatMessage> read_action(const Json& action, double time) {
  const Json* item = json_at(action, "/addChatItemAction/item");
  if (!item || !item->is_object()) return std::nullopt;
  auto renderer = find_renderer(*item);
  if (!renderer) return std::nullopt;
  const Json& r = *renderer->r;
  ChatMessage m;
  const Json* runs = json_at(r, "/message/runs");
  if (!renderer->prefix.empty()) {
    push_text_part(m.parts, renderer->prefix);
    if (renderer->runs && runs) push_text_part(m.parts, " ");
  }
  if (renderer->runs && runs && runs->is_array())
    for (const Json& run : *runs) add_run(m.parts, run);
  // An item with neither a prefix nor usable runs gives no message.
  if (m.parts.empty()) return std::nullopt;
  m.time = time;
  m.kind = renderer->kind;
  const std::string* author = string_at(r, "/authorName/simpleText");
  m.author = author ? *author : "?";
  if (auto usec = decimal_at(r, "/timestampUsec")) m.sent_at = *usec / 1'000'000;
  if (m.kind == ChatKind::Gift) {
    // One gift unless a word of the text starts with a number; the first such word counts, so
    // "Gifted 20 memberships" gives 20.
    m.amount = 1;
    const std::string plain = chat_plain_text(m.parts);  // the words below point into it
    for (std::string_view word : split_at_white_space(plain))
      if (auto n = leading_number(word)) {
        m.amount = n;
        break;
      }
  }
  return m;
}

}  // namespace

std::optional<std::string> youtube_text(const Json& object, std::string_view pointer) {
  const Json* v = json_at(object, pointer);
  if (!v || !v->is_object()) return std::nullopt;
  if (const std::string* simple = string_at(*v, "/simpleText")) return *simple;
  const Json* runs = json_at(*v, "/runs");
  if (!runs || !runs->is_array()) return std::nullopt;
  std::string text;
  for (const Json& run : *runs)
    if (const std::string* t = string_at(run, "/text")) text += *t;
  // Runs without any text give an empty string and not none, so the membership header then doesn't
  // fall back to headerPrimaryText.
  return text;
}

std::vector<ChatMessage> live_chat_messages(std::string_view line) {
  std::vector<ChatMessage> out;
  Json v;
  try {
    v = parse_json(line).root;
  } catch (const Error&) {
    return out;
  }
  const Json* replay = json_at(v, "/replayChatItemAction");
  if (!replay || !replay->is_object()) return out;
  // All actions of a line share this offset: "61500" puts them at 61.5 s. Without it the line
  // gives nothing.
  auto msec = decimal_at(*replay, "/videoOffsetTimeMsec");
  if (!msec) return out;
  if (const Json* actions = json_at(*replay, "/actions"); actions && actions->is_array())
    for (const Json& action : *actions)
      if (auto m = read_action(action, *msec / 1000)) out.push_back(std::move(*m));
  return out;
}

LiveChatParser::LiveChatParser(ChatStore& store, const Clock& clock, std::optional<double> duration,
                               ChatProgress progress)
    : store_(store), clock_(clock), duration_(duration), progress_(std::move(progress)), last_store_(clock.now()) {}

void LiveChatParser::parse_line(std::string_view line) {
  for (ChatMessage& m : live_chat_messages(line)) batch_.push_back(std::move(m));
  if (!batch_.empty() && duration_ && progress_) {
    // The newest message's time stands for the progress: 1800 of 3600 s is 0.5. A duration of 0
    // with a time of 0 gives NaN, which clamp would let through, hence the test.
    const double f = batch_.back().time / *duration_;
    progress_(std::isnan(f) ? 0 : std::clamp(f, 0.0, 0.999));
  }
  // The old chat goes only with the first new lines (or with the end of an empty replay).
  if (batch_.empty() && store_.replacing()) return;
  if (batch_.size() >= chat_batch_lines || clock_.now() - last_store_ >= chat_batch_interval) flush();
}

void LiveChatParser::flush() {
  // The batch is emptied after storing has returned, so a throw keeps its lines for the next try.
  // The positions are empty because a replay is read as one stream without slices.
  store_chat_slice(store_, batch_, {});
  batch_.clear();
  last_store_ = clock_.now();
}

}  // namespace larkspool
