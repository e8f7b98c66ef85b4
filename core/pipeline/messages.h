#pragma once
// The transcription pipeline's texts, word for word: sentences the user sees, the lower-case
// phrases of its error chains, and its log lines. "{}" marks where `fill_text` (core/text.h)
// puts a value.
#include <string_view>

namespace larkspool::pipeline_texts {

// Sentences for the user.
inline constexpr std::string_view request_gone = "That request is gone.";
inline constexpr std::string_view file_gone = "The file is no longer at {}.";

// The VOD's note after a run.
inline constexpr std::string_view note_graphics_card = "Transcribed with the graphics card.";
inline constexpr std::string_view note_processor_because = "Transcribed with the processor: {}.";
inline constexpr std::string_view note_after_gpu_failure =
    "The graphics card ran into a problem, so the rest was transcribed with the processor.";
// The reasons of `note_processor_because`.
inline constexpr std::string_view reason_no_addon = "the GPU add-on isn't installed";
inline constexpr std::string_view reason_no_cuda_worker = "this version of Larkspool can't use graphics cards";
inline constexpr std::string_view reason_no_card = "no NVIDIA graphics card was found";
inline constexpr std::string_view reason_card_busy = "the graphics card was busy with something else";

// Phrases of error chains.
inline constexpr std::string_view unreadable_output = "unreadable worker output";
inline constexpr std::string_view worker_exited = "worker exited with {}";  // {} the exit status
inline constexpr std::string_view start_program = "start {}";               // {} the program, home as ~
inline constexpr std::string_view transcription_worker = "transcription worker";
inline constexpr std::string_view separator_in_path = "path segment contains separator `:`";

// Log lines.
inline constexpr std::string_view log_queue = "queue: {}";
inline constexpr std::string_view log_gpu_failed = "GPU transcription failed: {}";
inline constexpr std::string_view log_no_library_folder = "bundled library folder missing: {}";
inline constexpr std::string_view log_section_failed =
    "VOD {}: its section {}-{} didn't download, so all of it does: {}";
inline constexpr std::string_view log_video_not_kept = "VOD {}: {} doesn't play here, so it isn't kept";
inline constexpr std::string_view log_peaks_unread = "VOD {}: read its waveform: {}";
inline constexpr std::string_view log_peaks_unsaved = "VOD {}: save its waveform: {}";

}  // namespace larkspool::pipeline_texts
