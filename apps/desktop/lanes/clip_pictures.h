#pragma once
// The clip-picture lane's body: each clip's picture is the first frame of its rendered
// file, written beside the old picture and put in its place only while the clip still has
// that file, ready, so a picture never belongs to a file the clip no longer has.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/desktop/jobs/jobs.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/guarded.h"

namespace larkspool_lib {

void make_clip_pictures(larkspool::Guarded<larkspool::Library>& library,
                        const std::vector<ClipPicture>& job, const larkspool::CancelFlag& cancel,
                        const larkspool::Clock& clock);

}  // namespace larkspool_lib
