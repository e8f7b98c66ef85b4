#pragma once
// Transcription of a VOD: queuing stretches, stopping, pausing, resuming, retrying and
// redoing them, and reading the stretches, the transcript and the captions.
// - The commands that change stretches hold the library's lock from their first read to
//   their answer (the wake of the transcription threads included); work a transcription
//   thread holds is stopped only through `WorkerRuns`, taken inside the library's lock, and
//   that thread decides what the stretch becomes.
// - The reads take only the readers' connection, on the blocking pool.
// Each changing command sends `vod` for its VOD; the functions below take the event sink so
// that the commands' rows only add where events go.
#include <cstdint>
#include <optional>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/events.h"
#include "core/rows/stretch.h"

namespace larkspool::desktop {

// The stretch that now stands for the range: an active one of exactly this range, or a new
// queued one.
larkspool::Json queue_stretch(AppState& state, const larkspool::EventSink& events, int64_t vod, double start,
                              std::optional<double> end);

void cancel_stretch(AppState& state, const larkspool::EventSink& events, int64_t stretch);
void cancel_vod(AppState& state, const larkspool::EventSink& events, int64_t vod);
void pause_vod(AppState& state, const larkspool::EventSink& events, int64_t vod);

// Paused (and with `Error` in the list, failed) stretches back in line, ready when their
// audio is at hand; a VOD with no unfinished stretch gets what no done stretch covers.
// Neither sends events nor wakes the threads.
void requeue_stretches(const larkspool::Library& lib, int64_t vod,
                       const std::vector<larkspool::StretchStatus>& statuses);
void resume_vod(AppState& state, const larkspool::EventSink& events, int64_t vod);
void retry_vod(AppState& state, const larkspool::EventSink& events, int64_t vod);
void retranscribe_vod(AppState& state, const larkspool::EventSink& events, int64_t vod, bool outdated);

larkspool::Json cmd_transcribe_stretch(AppState& state, int64_t vod_id, double start, std::optional<double> end);
void cmd_cancel_stretch(AppState& state, int64_t id);
void cmd_cancel_vod(AppState& state, int64_t id);
void cmd_pause_vod(AppState& state, int64_t id);
void cmd_resume_vod(AppState& state, int64_t id);
void cmd_retry_vod(AppState& state, int64_t id);
void cmd_retranscribe_vod(AppState& state, int64_t id, bool outdated);

larkspool::Json cmd_transcript_stretches(AppState& state, int64_t vod_id);
larkspool::Json cmd_transcript(AppState& state, int64_t vod_id, std::optional<double> from, std::optional<double> to);
larkspool::Json cmd_captions(AppState& state, int64_t vod_id);

inline constexpr CommandRow transcription_commands[] = {
    command<cmd_transcribe_stretch>("transcribe_stretch", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"),
                                    arg<std::optional<double>>("end")),
    command<cmd_transcript_stretches>("transcript_stretches", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_transcript>("transcript", Mode::Task, arg<int64_t>("vod_id"), arg<std::optional<double>>("from"),
                            arg<std::optional<double>>("to")),
    command<cmd_captions>("captions", Mode::Task, arg<int64_t>("vod_id")),
    command<cmd_cancel_stretch>("cancel_stretch", Mode::Task, arg<int64_t>("id")),
    command<cmd_cancel_vod>("cancel_vod", Mode::Task, arg<int64_t>("id")),
    command<cmd_pause_vod>("pause_vod", Mode::Task, arg<int64_t>("id")),
    command<cmd_resume_vod>("resume_vod", Mode::Task, arg<int64_t>("id")),
    command<cmd_retry_vod>("retry_vod", Mode::Task, arg<int64_t>("id")),
    command<cmd_retranscribe_vod>("retranscribe_vod", Mode::Task, arg<int64_t>("id"), arg<bool>("outdated")),
};

}  // namespace larkspool::desktop
