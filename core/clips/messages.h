#pragma once
// The clips store's texts for the user, word for word.
#include <string_view>

namespace larkspool::clips_texts {

inline constexpr std::string_view clip_gone = "That clip is gone.";
inline constexpr std::string_view end_before_start = "A clip has to end after it starts.";
inline constexpr std::string_view past_video_end = "That's past the end of the video.";
// A VOD's whole clip plays its VOD from start to end; changing its piece would leave the
// VOD without a readable clip.
inline constexpr std::string_view whole_clip_fixed =
    "A VOD's whole clip always plays the whole VOD, so its piece can't be changed.";

// Render rows, clip ranges, bars and the library order.
// A clip's range is its first top-level item's; a group there has none to change.
inline constexpr std::string_view range_of_group = "That clip starts with a group, which has no range of its own.";

}  // namespace larkspool::clips_texts
