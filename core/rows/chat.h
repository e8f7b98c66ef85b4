#pragma once
// A VOD's chat: the records of chat lines, their parts, and the reads and writes of `chat`
// the chat download and the chat commands use.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/db/library.h"
#include "core/db/row.h"
#include "core/json.h"

namespace larkspool {

enum class ChatKind : uint8_t { Message = 0, Sub = 1, Gift = 2, Tip = 3 };
std::string_view chat_kind_name(ChatKind k);
// "sub", "gift" and "tip" give their kinds; any other text is a message.
ChatKind chat_kind_of_text(std::string_view text);
// A kind's name in JSON, as a string or as a map's one key over null; any name but the
// four fails, naming them.
ChatKind read_chat_kind(const JsonReader& r, const Json& v);

struct ChatText {
  std::string text;
  bool operator==(const ChatText&) const = default;
};
struct ChatEmote {
  std::string name;
  std::string url;
  bool operator==(const ChatEmote&) const = default;
};
using ChatPart = std::variant<ChatText, ChatEmote>;

// What a chat line says, who said it and when, as a row of `chat` holds it.
struct ChatContent {
  double time = 0;
  std::string author;
  std::optional<std::string> color;
  std::vector<ChatPart> parts;
  ChatKind kind = ChatKind::Message;
  std::optional<double> amount;
};

// A line as a chat download brings it.
struct ChatMessage : ChatContent {
  std::optional<double> event_time;
  std::optional<double> sent_at;  // never stored
};

// A stored line as the chat commands answer it.
struct ChatLine : ChatContent {
  int64_t id = 0;
  std::optional<std::string> platform;
};

struct ChatWindow {
  std::vector<ChatLine> messages;
  uint32_t total = 0;
};

// The `parts` column form.
Json chat_parts_json(const std::vector<ChatPart>& parts);
std::string write_chat_parts(const std::vector<ChatPart>& parts);
std::vector<ChatPart> read_chat_parts(std::string_view text);
std::vector<ChatPart> chat_parts_from_json(const JsonReader& r, const Json& v);

// The JSON form of a chat message as chat files give it: an object, its members read in
// ascending byte order of their keys, or an array of its first four to seven fields.
ChatMessage chat_message_from_json(const JsonReader& r, const Json& v);

// The plain text of a line: its texts and emote names, a space around emotes.
std::string chat_plain_text(const std::vector<ChatPart>& parts);

// Columns id, time, author, color, parts, kind, amount, in that order.
ChatLine chat_line_from_row(const db::Row& row);

std::vector<ChatLine> chat_events(const Library& lib, int64_t vod_id);
// The parts column of the VOD's messages that may hold an emote, in row order.
std::vector<std::string> chat_parts_with_emotes(const Library& lib, int64_t vod_id);
std::vector<ChatWindow> chat_window(const Library& lib, int64_t vod_id,
                                    const std::vector<std::pair<double, double>>& ranges, int64_t cap);

Json chat_line_json(const ChatLine& line);
Json chat_lines_json(const std::vector<ChatLine>& lines);
Json chat_windows_json(const std::vector<ChatWindow>& windows);
std::string write_chat_lines(const std::vector<ChatLine>& lines);
std::string write_chat_windows(const std::vector<ChatWindow>& windows);

// One `chat` row per message, in order; opens no transaction of its own.
void insert_chat_messages(const Library& lib, int64_t vod_id, std::span<const ChatMessage> messages);

}  // namespace larkspool
