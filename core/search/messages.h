/*
 * Holds the wording of the refusals a search query can get, as compile-time constants that need no
 * source file. Some stand as they are, while those with {} are templates whose slots are filled
 * with the offending key, value or limit before they are shown. A change to the number or order of
 * the slots has to be matched where the template is filled.
 */
#pragma once
// The search's sentences for the user, word for word.
#include <string_view>

namespace larkspool::search_texts {

inline constexpr std::string_view quote_not_closed = "A quote isn't closed: add the other \".";
inline constexpr std::string_view minus_before_brackets =
    "A minus goes before a word or a quoted phrase, not brackets.";
inline constexpr std::string_view minus_before_filter =  // {} the filter
    "A minus goes before a word or a quoted phrase, not a filter ({}).";
inline constexpr std::string_view too_deep =  // {} the depth limit
    "More than {} brackets inside each other: take some out.";
inline constexpr std::string_view bracket_not_closed = "A bracket isn't closed: add a ).";
inline constexpr std::string_view bracket_not_opened = "A bracket is closed that wasn't opened: take out a ).";
// The slot takes the value that was typed: in:video ends the sentence with "not in:video."
inline constexpr std::string_view bad_in = "in: is in:audio or in:chat, not in:{}.";
inline constexpr std::string_view bad_time =  // {} the key, four times
    "{}: takes a time into the VOD, such as {}:1:20:00, {}:90m or {}:2h.";
inline constexpr std::string_view bad_within = "within: takes a length of time, such as within:20s, 2m or 1h.";
// The 1h here is the 3600 that plan_query compares with, so the two change together.
inline constexpr std::string_view within_too_long = "within: is at most 1h.";
inline constexpr std::string_view too_many_alternatives =  // {} the limit
    "This search has more than {} alternatives; use fewer ORs.";
inline constexpr std::string_view too_many_names =  // {} the limit
    "This search names more than {} people with from:; name fewer.";
inline constexpr std::string_view only_minus = "Add a word or a filter: a minus only leaves things out.";

}  // namespace larkspool::search_texts
