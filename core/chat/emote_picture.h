#pragma once
// Emote pictures come only from the image hosts of the sites and the emote providers, over
// https, and a redirect never leads anywhere else.
#include <string>
#include <string_view>

#include "core/chat/chat_net.h"

namespace larkspool {

constexpr size_t emote_picture_limit = 4 << 20;

// "https://" and one of the six picture hosts, written exactly, up to the first "/", "?" or "#".
bool is_emote_picture_link(std::string_view url);

// The picture's bytes, at most 4 MiB, every hop on the picture hosts. Fails "Not an emote."
// for a link that is not one.
std::string fetch_emote_picture(const ChatNet& net, const std::string& url);

}  // namespace larkspool
