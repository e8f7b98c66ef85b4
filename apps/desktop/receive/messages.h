#pragma once
// Receiving drops: the texts the user sees and the lines printed on standard error, word for
// word. "{}" marks where `fill_text` puts a value.
#include <string_view>

namespace larkspool::drops_texts {

// Why a dropped file was not used (the `received` event's "why").
inline constexpr std::string_view not_handed_over = "The app it came from didn't hand it over.";
inline constexpr std::string_view no_room = "There's no room to save it.";
inline constexpr std::string_view not_saved = "It couldn't be saved.";
inline constexpr std::string_view not_readable_video = "It isn't a video Larkspool can read.";

// Printed on standard error.
inline constexpr std::string_view no_drop_target = "The window can't take files saved for it: {}";   // {} the error
inline constexpr std::string_view drop_failed = "A dropped file wasn't received: {}";                // {} the failure
inline constexpr std::string_view could_not_receive = "{} couldn't be received: {}";                 // {} name, error
inline constexpr std::string_view was_not_received = "{} wasn't received: {}";                       // {} name, detail
inline constexpr std::string_view received_not_added = "{} was received but couldn't be added: {}";  // {} name, error

// The error of a write to a receive the user cancelled.
inline constexpr std::string_view write_canceled = "Canceled.";

}  // namespace larkspool::drops_texts
