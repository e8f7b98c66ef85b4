#pragma once
// The clips store's texts for the user, word for word.
#include <string_view>

namespace larkspool::clips_texts {

inline constexpr std::string_view clip_gone = "That clip is gone.";
// A clip whose render is ready but whose file is not there, or failed without saying why.
inline constexpr std::string_view clip_file_gone = "Its file is gone.";
inline constexpr std::string_view render_error_unknown = "unknown error";
// On standard error when no hand-out name could be made: the clip id, the name, the error.
inline constexpr std::string_view handout_failed = "clip {}: handing out its file as {}: {}";
inline constexpr std::string_view end_before_start = "A clip has to end after it starts.";
inline constexpr std::string_view past_video_end = "That's past the end of the video.";
// A VOD's whole clip plays its VOD from start to end; changing its piece would leave the
// VOD without a readable clip.
inline constexpr std::string_view whole_clip_fixed =
    "A VOD's whole clip always plays the whole VOD, so its piece can't be changed.";

// Render rows, clip ranges, bars and the library order.
// A clip's range is its first top-level item's; a group there has none to change.
inline constexpr std::string_view range_of_group = "That clip starts with a group, which has no range of its own.";

// Editing: stretches, pasting, putting into edits, span clips and marks.
inline constexpr std::string_view length_unknown = "How long “{}” is isn't known yet.";
inline constexpr std::string_view nothing_plays = "Nothing of the edit plays there.";
inline constexpr std::string_view not_inside_piece = "That's not inside the piece.";
inline constexpr std::string_view edit_gone = "That edit is gone.";
inline constexpr std::string_view clip_into_itself = "A clip can't go inside itself.";
inline constexpr std::string_view copied_vod_gone = "The VOD it was copied from is gone.";
inline constexpr std::string_view vod_timeline_takes_no_pieces =
    "A VOD's timeline takes no pieces: paste on its clip bar.";
inline constexpr std::string_view other_vod_goes_in_edit = "Clips of another VOD go in an edit.";
inline constexpr std::string_view mark_gone = "That mark is gone.";
// A group has no span of its own; only the pieces inside it can be trimmed.
inline constexpr std::string_view group_not_trimmed = "A group can't be trimmed; trim the pieces inside it.";

// Mark commands.
inline constexpr std::string_view mark_outside_video = "A mark has to be within the video.";
inline constexpr std::string_view mark_outside_edit = "A mark has to be within the edit.";
inline constexpr std::string_view not_a_mark_kind = "That isn't a kind of mark.";

// Logged when leftovers.json cannot be written: {file}, {error}.
inline constexpr std::string_view leftovers_not_saved = "keeping the files left to delete in {}: {}";
inline constexpr std::string_view leftover_path_not_utf8 = "path contains invalid UTF-8 characters";

}  // namespace larkspool::clips_texts
