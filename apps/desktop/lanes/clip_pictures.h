#pragma once
// The clip-picture lane's body: each clip's picture is the first frame of its rendered
// file, written beside the old picture and put in its place only while the clip still has
// that file, ready, so a picture never belongs to a file the clip no longer has. A file whose
// picture cannot be made is not handed to the lane again until it changes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/desktop/jobs/jobs.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/guarded.h"

namespace larkspool::desktop {

struct AppState;

// Answers the files whose picture ffmpeg could not make.
std::vector<std::filesystem::path> make_clip_pictures(larkspool::Guarded<larkspool::Library>& library,
                                                      const std::vector<ClipPicture>& job,
                                                      const larkspool::CancelFlag& cancel,
                                                      const larkspool::Clock& clock);
// The lane's job: the pictures made, the files that failed noted as they are now, and the
// job's files no longer being made.
void run_clip_picture_job(AppState& state, const std::vector<ClipPicture>& job, const larkspool::CancelFlag& cancel);

}  // namespace larkspool::desktop
