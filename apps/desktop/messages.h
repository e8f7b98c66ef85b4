#pragma once
// The desktop program's texts for the user, word for word: command answers, the lines it
// prints at start and the quit trace. "{}" marks where `fill_text` (core/text.h) puts a value.
#include <string_view>

namespace larkspool::desktop_texts {

// Command answers.
inline constexpr std::string_view not_available = "{} isn't available in this build yet.";  // {} the command
inline constexpr std::string_view command_failed = "Command {} failed.";                    // {} the command
inline constexpr std::string_view nothing_to_set_aside = "The library opened; there's nothing to set aside.";
inline constexpr std::string_view partly_set_aside =  // {} what stayed aside, {} the failure
    "The library is partly set aside: {} couldn't be moved back after this failed: {}. Move them "
    "back where they were before trying again.";

// Edits and their pieces.
inline constexpr std::string_view piece_gone = "That piece is gone.";
inline constexpr std::string_view not_an_edit = "That isn't an edit.";
inline constexpr std::string_view edit_needs_name = "An edit needs a name.";

// Transcription, search and media commands.
inline constexpr std::string_view stretch_empty = "That stretch is empty.";
inline constexpr std::string_view stretch_past_end = "That stretch is past the end of the VOD.";
inline constexpr std::string_view only_finished_again = "Only finished VODs can be transcribed again.";
inline constexpr std::string_view search_overtaken = "overtaken by a newer search";
inline constexpr std::string_view not_a_time = "Not a time in the video.";

// The library's VODs: adding links and files, and their pictures.
inline constexpr std::string_view paste_link_first = "Paste a VOD link first.";
inline constexpr std::string_view not_a_library_item =
    "expected an object with a kind of vod or edit and a whole-number id";
inline constexpr std::string_view on_another_computer =
    "{} is on another computer. Copy it to this one first.";                                               // {} path
inline constexpr std::string_view not_usable_media = "{} isn't a video or audio file Larkspool can use.";  // {} path
inline constexpr std::string_view cannot_be_opened = "{} can't be opened.";                                // {} path
inline constexpr std::string_view not_a_file = "{} isn't a file.";                                         // {} path
inline constexpr std::string_view no_picture_no_sound = "{} has no picture and no sound.";      // {} file name
inline constexpr std::string_view own_data = "{} is part of Larkspool's own data.";             // {} path
inline constexpr std::string_view has_no_extension = "{} has no extension";                     // {} path
inline constexpr std::string_view not_where_kept = "{} isn't where the library keeps it ({})";  // {} path, {} expected
inline constexpr std::string_view received_stays =
    "VOD {}: its received file stays where it arrived: {}";              // {} id, {} error
inline constexpr std::string_view already_exists = "{} already exists";  // {} path
inline constexpr std::string_view not_a_thumbnail = "Not a thumbnail.";
inline constexpr std::string_view empty_path = "A file with no name can't be added.";
inline constexpr std::string_view add_file_context = "add {}";  // {} path: a failure past the checks

// Lines printed at start.
inline constexpr std::string_view already_running = "Larkspool is already running with this library.";
inline constexpr std::string_view library_not_opened = "The library couldn't be opened: {}";  // {} the error chain
inline constexpr std::string_view audit_failed =                                              // {} the error chain
    "Some of the library's files couldn't be moved to where they go now: {}";
inline constexpr std::string_view choices_unreadable = "{}: unreadable, starting without: {}";  // {} path, {} error
inline constexpr std::string_view choices_not_object = "{}: not an object of choices, starting without";

// Lines printed at quit.
inline constexpr std::string_view cut_clip_not_deleted = "clip {}, cut and not pasted: {}";  // {} id, {} error chain

// Fatal start-up errors.
inline constexpr std::string_view no_window_configured = "no window configured";
inline constexpr std::string_view build_failed = "error while building the application: {}";  // {} the error
inline constexpr std::string_view context_panicked = "the generated context panicked during creation";
inline constexpr std::string_view context_thread_failed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_join_failed = "failed to join thread: {}";  // {} the error

// The quit trace: "exit trace: {ms} ms {step}", one line a step, when LARKSPOOL_TRACE_EXIT is set.
inline constexpr std::string_view exit_trace = "exit trace: {} ms {}";
namespace trace {
inline constexpr std::string_view quit_key = "quit asked for by key";
inline constexpr std::string_view exit_asked = "exit asked for";
inline constexpr std::string_view window_close_asked = "window close asked for";
inline constexpr std::string_view window_destroyed = "window destroyed";
inline constexpr std::string_view loop_ended = "event loop ended";
inline constexpr std::string_view screen_closed = "screen closed";
inline constexpr std::string_view library_lock_taken = "library's lock taken";
inline constexpr std::string_view cut_clips_deleted = "clips cut and not pasted deleted";
inline constexpr std::string_view writes_stopped = "library's writes stopped";
inline constexpr std::string_view processes_stopped = "started processes stopped";
inline constexpr std::string_view leftovers_deleted = "leftover files deleted";
inline constexpr std::string_view quit_done = "quit's work done: the process ends";
}  // namespace trace

}  // namespace larkspool::desktop_texts

// Settings, kept choices and storage.
namespace larkspool::desktop_texts {
inline constexpr std::string_view choice_refused =  // {} the value's bytes, {} the key's bytes
    "a choice too long, or one too many, to keep ({} bytes under a {}-byte key)";

// The tool setup and the yt-dlp update.
inline constexpr std::string_view tools_busy = "Larkspool is updating or repairing its tools. Try again in a moment.";
inline constexpr std::string_view setup_busy = "Setup is still downloading. Try again when it's done.";

// The GPU add-on and the cache repair.
inline constexpr std::string_view gpu_busy = "The GPU add-on is being removed or repaired. Try again in a moment.";
inline constexpr std::string_view gpu_downloading = "The GPU add-on is still downloading.";
inline constexpr std::string_view transcription_running =
    "Wait for the current transcription to finish, or pause it, first.";
inline constexpr std::string_view download_running = "Wait for the current download to finish first.";
inline constexpr std::string_view still_running = "Something was still running. Try again in a moment.";
}  // namespace larkspool::desktop_texts

// Whole videos and removing VODs.
namespace larkspool::desktop_texts {
inline constexpr std::string_view video_unplayable =  // {} the codecs: "vp9 video, opus sound"
    "This video came in a format that doesn't play here ({}).";
inline constexpr std::string_view log_video_failed = "VOD {}: its video: {}";
inline constexpr std::string_view video_quality_refused = "That isn't one of the video qualities.";
inline constexpr std::string_view video_downloading_to_transcribe =
    "Its video is already downloading, to transcribe it.";
inline constexpr std::string_view video_in_use = "Its video is still in use: wait until it's transcribed.";
inline constexpr std::string_view piece_without_end = "A piece without an end.";
inline constexpr std::string_view footage_not_downloaded = "Its footage didn't download.";
inline constexpr std::string_view source_without_length = "That source has no length.";
inline constexpr std::string_view piece_kept_changing =
    "A clip using it kept changing while it was being kept; try again.";
inline constexpr std::string_view cut_failed = "ffmpeg couldn't make {}: {}";  // {} what, {} ffmpeg's last lines
inline constexpr std::string_view video_not_downloaded = "Its video didn't download.";
inline constexpr std::string_view section_unplayable = "its section came in a format that doesn't play here ({})";
inline constexpr std::string_view no_video_folder = "no folder for the video";
inline constexpr std::string_view no_video_name = "no file name for the video";
inline constexpr std::string_view log_section_failed =
    "VOD {}: its video didn't come as a section, so it downloads whole: {}";
}  // namespace larkspool::desktop_texts

// A VOD's file on this computer, the sites' players and a VOD's refreshed details.
namespace larkspool::desktop_texts {
inline constexpr std::string_view not_a_local_file = "That VOD isn't a file on this computer.";
inline constexpr std::string_view only_media_opens = "Only video and audio files can be opened.";
inline constexpr std::string_view no_local_file = "That VOD has no file on this computer.";
inline constexpr std::string_view not_a_twitch_clip = "not a Twitch clip";
inline constexpr std::string_view twitch_clip_locked = "Twitch didn't let this clip play.";
inline constexpr std::string_view twitch_clip_unplayable = "Twitch didn't return a playable video for this clip.";
inline constexpr std::string_view kick_unplayable = "Kick didn't offer a way to play this VOD.";
inline constexpr std::string_view no_site_to_ask = "A file on this computer has no site to ask.";
inline constexpr std::string_view another_video = "The site answered with another video, so nothing changed.";
inline constexpr std::string_view not_a_twitch_vod_id = "not a Twitch VOD's id";
inline constexpr std::string_view twitch_unknown_vod = "Twitch doesn't know this VOD.";
inline constexpr std::string_view twitch_other_vod = "Twitch answered for another VOD.";
inline constexpr std::string_view twitch_no_channel = "Twitch named no channel for this VOD.";
}  // namespace larkspool::desktop_texts

// Handing out rendered files of clips and edits.
namespace larkspool::desktop_texts {
inline constexpr std::string_view clip_file_not_made = "That clip's file isn't made yet.";
inline constexpr std::string_view edit_not_rendered = "This edit isn't rendered yet.";
}  // namespace larkspool::desktop_texts

// Dragging clips and edits out of the window.
namespace larkspool::desktop_texts {
inline constexpr std::string_view no_clip_named = "No clip named.";
inline constexpr std::string_view clip_not_makeable = "Couldn't make the clip: {}";  // {} why
inline constexpr std::string_view still_handing_over = "Still handing over the last drag.";
inline constexpr std::string_view drag_did_not_start = "The drag couldn't start.";
inline constexpr std::string_view drag_canceled = "Canceled";
// On standard error: the clip id, then the error.
inline constexpr std::string_view handed_out_not_noted = "clip {}: noting its file handed out: {}";
}  // namespace larkspool::desktop_texts
