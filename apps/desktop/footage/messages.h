#pragma once
// Texts of the footage downloads.
#include <string_view>

namespace larkspool::footage_texts {
inline constexpr std::string_view source_missing = "“{}” isn't where it was on this computer.";  // {} the title
// Logged: {} the VOD id, {} the request's start, {} the failure.
inline constexpr std::string_view log_request_failed = "footage of {} at {}: {}";
}  // namespace larkspool::footage_texts
