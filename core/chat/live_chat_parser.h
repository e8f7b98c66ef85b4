#pragma once
// The lines of a YouTube live-chat replay as yt-dlp writes them: one JSON object per moment of
// the video, its chat actions turned into ChatMessages (messages, paid messages and stickers
// as tips, memberships as subs, gift announcements as gifts, custom emoji as emotes) and
// stored in batches of 500 lines or at least every second.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chat/outcome.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/rows/chat_store.h"

namespace larkspool {

// The text of a YouTube text object at the pointer: its simpleText, else its runs' texts.
std::optional<std::string> youtube_text(const Json& object, std::string_view pointer);

// The messages of one line; none for a line that cannot be read.
std::vector<ChatMessage> live_chat_messages(std::string_view line);

class LiveChatParser {
public:
  LiveChatParser(ChatStore& store, const Clock& clock, std::optional<double> duration, ChatProgress progress);

  // Adds the line's messages to the batch, reports the progress (at most 0.999) and stores
  // the batch when it is due. Throws only what storing throws; the batch then stays.
  void parse_line(std::string_view line);
  // Stores what the batch still holds.
  void flush();

private:
  ChatStore& store_;
  const Clock& clock_;
  std::optional<double> duration_;
  ChatProgress progress_;
  std::vector<ChatMessage> batch_;
  Clock::Mono last_store_;
};

}  // namespace larkspool
