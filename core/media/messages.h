#pragma once
// The media tools' texts, word for word: failures of ffmpeg runs and the refusals of clip
// formats the installed ffmpeg cannot make. "{}" marks where `fill_text` (core/text.h) puts
// a value.
#include <string_view>

namespace larkspool::media_texts {

inline constexpr std::string_view frame_unreadable = "ffmpeg couldn't read a frame: {}";  // {} its errors
// The reason when a run that ended well wrote neither a picture nor an error.
inline constexpr std::string_view frame_none = "it gave no picture";
inline constexpr std::string_view first_frame_unreadable = "ffmpeg couldn't read the clip's first frame";
inline constexpr std::string_view ffmpeg_failed = "ffmpeg failed: {}";  // {} its errors
// A file in which ffmpeg found neither picture nor sound; what ffmpeg said goes to the log.
inline constexpr std::string_view file_unreadable = "{} couldn't be read.";  // {} the path, home as ~
inline constexpr std::string_view log_ffmpeg_said = "ffmpeg on {}: {}";      // {} the path, {} its errors

// {} the format's name, such as MP4 H.265.
inline constexpr std::string_view own_ffmpeg_cannot_make =
    "Larkspool's ffmpeg can't make {}. Pick another format in Settings \u203a Encoding.";
inline constexpr std::string_view system_ffmpeg_cannot_make =
    "Your system's ffmpeg can't make {}. Pick another format in Settings \u203a Encoding.";

// A clip cut.
inline constexpr std::string_view cut_failed = "ffmpeg couldn't make {}: {}";  // {} what, {} ffmpeg's last lines
inline constexpr std::string_view cut_what = "the clip";
inline constexpr std::string_view cut_end_before_start = "A clip has to end after it starts.";
inline constexpr std::string_view no_cut_folder = "no folder for the clip";
inline constexpr std::string_view no_cut_name = "no file name for the clip";
inline constexpr std::string_view cut_timed_out = "ffmpeg took longer than {} to cut the clip";  // {} the limit

// An edit render.
inline constexpr std::string_view render_what = "the video";
inline constexpr std::string_view render_part_backwards = "A piece has to end after it starts ({} to {}).";
inline constexpr std::string_view no_render_folder = "no folder for the video";
inline constexpr std::string_view no_render_name = "no file name for the video";
inline constexpr std::string_view render_timed_out = "ffmpeg took longer than {} to make the video";  // {} the limit

}  // namespace larkspool::media_texts
