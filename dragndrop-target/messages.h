#pragma once
// The drop target's texts, word for word. "{}" marks where `fill_text` puts a value. They
// are failures of a drop, lower case: the program prints them after its own sentence.
#include <string_view>

namespace larkspool::dragndrop_texts {

// How a FetchError reads.
inline constexpr std::string_view canceled = "canceled";
inline constexpr std::string_view not_written = "it couldn't be written: {}";
inline constexpr std::string_view not_given = "the app it came from didn't give it: {}";

// The drop as a whole.
inline constexpr std::string_view offers_no_files = "it offers no files";

// The fetch.
inline constexpr std::string_view not_this_drops_file = "not one of this drop's files";
inline constexpr std::string_view saved_unreadable = "what it saved can't be read: {}";
inline constexpr std::string_view not_a_file = "it isn't a file";

// The desktop portal.
inline constexpr std::string_view no_transfer = "it gave no file transfer";
inline constexpr std::string_view no_bus_for_portal = "no session bus to reach the portal: {}";
inline constexpr std::string_view portal_failed = "the portal didn't give its files: {}";
inline constexpr std::string_view portal_answer = "the portal's answer";

// The archive manager, and the watch of a drop folder.
inline constexpr std::string_view where_to_ask = "it didn't say where to ask";
inline constexpr std::string_view no_bus = "no session bus to reach it: {}";
inline constexpr std::string_view not_extracted = "it didn't extract them: {}";
inline constexpr std::string_view nothing_came = "it said it would save them, and nothing came";
inline constexpr std::string_view never_finished = "it didn't finish saving them";

// Direct save and raw data.
inline constexpr std::string_view cant_be_asked = "it can't be asked to save here";
inline constexpr std::string_view couldnt_save_there = "it couldn't save it there";
inline constexpr std::string_view couldnt_save = "it couldn't save it";
inline constexpr std::string_view nor_give = "it couldn't save it, nor give it";

}  // namespace larkspool::dragndrop_texts
