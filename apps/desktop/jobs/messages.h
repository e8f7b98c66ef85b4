#pragma once
// The job lanes' and the job list's texts, word for word: the lines they log. "{}" marks
// where `fill_text` (core/text.h) puts a value.
#include <string_view>

namespace larkspool::jobs_texts {

inline constexpr std::string_view lane_job_failed = "{}: {}";  // {} the lane's thread, {} the error chain
inline constexpr std::string_view storyboard_still_reading = "VOD {}: its storyboard still reads its files";
inline constexpr std::string_view erase_failed = "erasing unused VOD {}: {}";  // {} the VOD id, {} the error chain

}  // namespace larkspool::jobs_texts
