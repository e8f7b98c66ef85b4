#pragma once
// Texts of the annotations service, its filter and its checks, word for word: the context
// phrases put in front of a failure's own text, and the few sentences the user sees.
#include <string_view>

namespace larkspool::annotations_texts {

// Requests to the service.
inline constexpr std::string_view ask_host = "ask the file host";
inline constexpr std::string_view read_answer = "read the file host's answer";
inline constexpr std::string_view host_answered = "the file host answered {}";

// The filter file.
inline constexpr std::string_view filter_short = "the annotations filter is shorter than its header";
inline constexpr std::string_view filter_magic = "this isn't an annotations filter";
inline constexpr std::string_view filter_version = "the annotations filter's version {} isn't {}";
inline constexpr std::string_view filter_bits = "the annotations filter's {} bits don't match its {} bytes";
inline constexpr std::string_view filter_hashes = "the annotations filter's {} hashes aren't 1 to {}";
inline constexpr std::string_view filter_too_full =
    "the annotations filter says yes to about {}% of the VODs not in it";

// The filter's refresh.
inline constexpr std::string_view ask_for_filter = "ask the file host for the annotations filter";
inline constexpr std::string_view filter_unchanged_none_kept =
    "the file host said the annotations filter is unchanged, and none is kept";
inline constexpr std::string_view get_filter = "get the annotations filter";
inline constexpr std::string_view filter_status = "the file host answered {} for the annotations filter";

// The checks, as the page shows them.
inline constexpr std::string_view check_failed = "Couldn't check for a Wrenfeed: {}";

}  // namespace larkspool::annotations_texts
