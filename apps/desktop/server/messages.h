#pragma once
// The loopback servers' texts, word for word: the set-up failures they cause. "{}" marks
// where `fill_text` (core/text.h) puts a value.
#include <string_view>

namespace larkspool::server_texts {

inline constexpr std::string_view no_free_loopback_port = "no free loopback port";
// Context of the media server's start.
inline constexpr std::string_view start_media_server = "start the media server";
inline constexpr std::string_view media_server_address = "media server address";

}  // namespace larkspool::server_texts
