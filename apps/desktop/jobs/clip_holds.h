#pragma once
// Holds on clips' files: while a hand-out of a clip or an edit is in progress, the clip
// lane leaves the clip's folder unswept, so the file given to another program stays in
// place. A hold is a guard: it counts its ids up when made and down when it goes, and an
// id leaves the map when its last hold goes. Holds on one id from different requests
// overlap.
#include <cstdint>
#include <memory>
#include <vector>

#include "apps/desktop/jobs/jobs.h"

namespace larkspool::desktop {

class ClipFileHold {
public:
  ClipFileHold(std::shared_ptr<Jobs> jobs, std::vector<int64_t> ids);
  ~ClipFileHold();
  ClipFileHold(const ClipFileHold&) = delete;
  ClipFileHold& operator=(const ClipFileHold&) = delete;

private:
  std::shared_ptr<Jobs> jobs_;
  std::vector<int64_t> ids_;  // in the order given, repeats allowed
};

std::unique_ptr<ClipFileHold> hold_clip_files(std::shared_ptr<Jobs> jobs, std::vector<int64_t> ids);

}  // namespace larkspool::desktop
