#pragma once
// The page's questions to the annotations service: one VOD, the whole library, the offer for
// one VOD (read from the library alone), and the streamers' index and cards, passed on as the
// service sent them. A question the user's ask_for_annotations setting forbids is not sent.
#include <cstdint>
#include <string>

#include "apps/desktop/app_state.h"
#include "core/json.h"

namespace larkspool::desktop {

// {"asked", "can_have", "offer"}: asks the service now when the VOD's site is covered and the
// setting allows it.
larkspool::Json cmd_check_annotations(AppState& state, int64_t vod_id);
// {"asked", "confirmed", "found", "newer"}: the filter refresh's answer.
larkspool::Json cmd_check_library_annotations(AppState& state);
// {"available", "up_to_date", "local_transcript", "newer"}, on the reading connection.
larkspool::Json cmd_annotations_offer(AppState& state, int64_t vod_id);
// The service's document, or null when there is none, the id is not a streamer's or the
// setting is off.
larkspool::Json cmd_streamer_index(AppState& state);
larkspool::Json cmd_streamer_card(AppState& state, std::string id);

}  // namespace larkspool::desktop
