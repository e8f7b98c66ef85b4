#pragma once
// The chat of a Twitch video or a Kick VOD, read in up to four slices at once and stored in
// batches with every slice's position, so that an interrupted download goes on where it
// stopped; afterwards the lines the sites report twice get their kind put right.
#include <optional>
#include <string_view>

#include "core/cancel.h"
#include "core/chat/chat_net.h"
#include "core/chat/outcome.h"
#include "core/rows/chat_store.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

ChatOutcome download_sliced_chat(const ChatNet& net, const Vod& vod, const CancelFlag& cancel, ChatStore& store,
                                 const ChatProgress& progress);

// A Kick VOD's start in Unix seconds from its id, a version-7 UUID; none for another id.
std::optional<double> kick_start_from_id(std::string_view vod_id);

// One Twitch gift of several subscriptions comes as a bulk notice and one notice per gift:
// the single notices within 300 s after a bulk notice, as many as it announced, become
// messages.
void apply_gift_rule(ChatStore& store);
// A Kick renewal can come as the viewer's celebration and as KickBot's announcement naming
// "@{viewer} " within 120 s: the celebration becomes a message.
void apply_kickbot_rule(ChatStore& store);

}  // namespace larkspool
