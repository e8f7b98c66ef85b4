/*
 * Counts every occurrence of an id in a hold up and down again in `clip_drags`, so a repeated id
 * is counted twice both ways.
 */
#include "apps/desktop/jobs/clip_holds.h"

namespace larkspool::desktop {

ClipFileHold::ClipFileHold(std::shared_ptr<Jobs> jobs, std::vector<int64_t> ids)
    : jobs_(std::move(jobs)), ids_(std::move(ids)) {
  auto held = jobs_->clip_drags.lock();
  for (int64_t id : ids_) ++(*held)[id];
}

ClipFileHold::~ClipFileHold() {
  auto held = jobs_->clip_drags.lock();
  for (int64_t id : ids_) {
    auto at = held->find(id);
    if (at == held->end()) continue;
    // The entry goes at the last hold because the job list tests only for the id's presence.
    if (at->second <= 1) held->erase(at);
    else --at->second;
  }
}

std::unique_ptr<ClipFileHold> hold_clip_files(std::shared_ptr<Jobs> jobs, std::vector<int64_t> ids) {
  return std::make_unique<ClipFileHold>(std::move(jobs), std::move(ids));
}

}  // namespace larkspool::desktop
