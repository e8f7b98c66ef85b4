#pragma once
// Reading a Kick VOD's chat from Kick's history endpoint, which answers the messages before a
// cursor (microseconds since 1970) and the cursor of the page before: one slice per call,
// walking back from the slice's end to its start. Each message becomes a ChatMessage with
// "[emote:{id}:{name}]" tokens as emotes, renewals from its celebration data and gifts,
// subs and KICKs tips from the texts of Kick's announcement account.
#include <cstdint>
#include <optional>
#include <string>

#include "core/chat/chat_net.h"
#include "core/chat/slices.h"
#include "core/json.h"

namespace larkspool {

// The VOD that every slice of one download reads; times in Unix seconds.
struct KickVideo {
  uint64_t channel_id = 0;
  double start = 0;
  double duration = 0;
  double end = 0;  // the last slice takes messages up to and including it
};

struct KickRecord {
  std::string id;
  double created_at = 0;
  ChatMessage message;  // time, sent_at and event_time still to be set
  std::optional<double> celebrated_at;
};

// None for a message without a string id, a readable created_at and a string content.
std::optional<KickRecord> read_kick_message(const Json& message);

// Kick's announcement account, in any letter case.
bool is_kickbot(std::string_view author);

// Reads the slice backwards from its position, reporting after every page; the last report
// carries kick_slice_done and fraction 1. A failure raises the stop flag before it is thrown.
void fetch_kick_chat(const ChatNet& net, const KickVideo& video, SliceRun slice);

}  // namespace larkspool
