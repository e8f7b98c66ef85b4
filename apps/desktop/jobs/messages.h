#pragma once
// The job lanes' and the job list's texts, word for word: the lines they log. "{}" marks
// where `fill_text` (core/text.h) puts a value.
#include <string_view>

namespace larkspool::jobs_texts {

inline constexpr std::string_view lane_job_failed = "{}: {}";  // {} the lane's thread, {} the error chain
inline constexpr std::string_view storyboard_still_reading = "VOD {}: its storyboard still reads its files";
inline constexpr std::string_view erase_failed = "erasing unused VOD {}: {}";  // {} the VOD id, {} the error chain

inline constexpr std::string_view clip_pictures_failed = "clips' pictures: {}";
inline constexpr std::string_view clip_picture_failed =
    "clip {}: its picture again: {}";  // {} the clip id, {} the error chain
inline constexpr std::string_view clip_picture_not_placed =
    "clip {}: its picture: {}";                                     // {} the clip id, {} the system's error
inline constexpr std::string_view clip_job_failed = "clip {}: {}";  // {} the clip id, {} the error chain
inline constexpr std::string_view edit_job_failed = "edit {}: {}";  // {} the edit id, {} the error chain
inline constexpr std::string_view clip_canceled = "Canceled";

// The edit render's texts for the user.
inline constexpr std::string_view nothing_to_render = "There's nothing in this edit to render.";
inline constexpr std::string_view footage_not_here = "The footage of “{}” isn't here yet.";  // {} the piece's title

}  // namespace larkspool::jobs_texts
