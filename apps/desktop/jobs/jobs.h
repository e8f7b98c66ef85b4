#pragma once
// Background jobs: the lanes' queues, what the running jobs report, and the wake-up of the
// job-list thread that publishes the `jobs` event. What holds throughout this folder:
//   - Every lane is a row of the one table (lane_table.h): its thread's name, its job-list
//     slot, its start; set-up starts them in the table's order. The lanes' bodies take the
//     application state, which holds these queues, so they sit above it in ../lanes/; this
//     folder needs nothing of the program but core.
//   - Lanes (lanes.h) run one job at a time each and announce every change through their
//     notify hook, which wakes the job list; nothing is announced before start-up sets it.
//   - The job list (job_list.h) is rebuilt from the lanes, the slots and the library on
//     every wake-up and sent only when it differs from the last one sent.
//   - Erasing a removed VOD (lanes/erase.h) holds the library's lock for one test and one
//     statement group at a time, and removes files only after the rows' change is committed.
//   - Locks: lane, slot, drag-count, receive-list and wake-up locks are taken one at a time
//     and last in the program's order (core/lock_order.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/desktop/jobs/footage_state.h"
#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/channel.h"
#include "core/guarded.h"
#include "core/paths/folder_stamp.h"

namespace larkspool::desktop {

// The lanes' items.
struct VideoJob {
  int64_t vod = 0;
  int32_t height = 0;
};
struct EraseJob {
  int64_t vod = 0;
  bool keep_row = false;  // the row stays, marked gone
};
struct ClipPicture {
  int64_t clip = 0;
  std::filesystem::path file;  // its rendered file
};
// A file's size and modification time, to tell that it changed.
struct FileStamp {
  uintmax_t size = 0;
  int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// None when the file's metadata cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// The clip pictures' folder as a listing last read it, with the folder's stamp just before.
struct PictureFolderNames {
  larkspool::FolderStamp stamp;
  // The clips whose pictures are files, and those whose entries are links or of no known
  // kind, both sorted.
  std::vector<int64_t> files, others;
};

// What a lane's running job last reported: its id and progress, NaN while unmeasured.
struct JobReport {
  int64_t id = 0;
  double progress = std::nan("");
};

struct JobsChanged {};

// Lives as long as the program; made once at start and shared.
struct Jobs {
  IdLane clips;        // clip and edit ids
  IdLane storyboards;  // VOD ids
  JobLane<VideoJob> videos;
  JobLane<EraseJob> erase;
  JobLane<std::vector<ClipPicture>> clip_pictures;
  // The rendered files whose pictures are queued or being made; the picture lane takes a
  // batch's files out when it is done with them.
  larkspool::Guarded<std::set<std::filesystem::path>> pictures_being_made;
  // The rendered files whose picture could not be made, as they were then: not handed to the
  // picture lane again until they change, or the program starts again.
  larkspool::Guarded<std::map<std::filesystem::path, FileStamp>> pictures_failed;
  // The pictures' folder as last read, for listings to reuse while it has not changed.
  larkspool::Guarded<std::shared_ptr<const PictureFolderNames>> picture_folder_names;
  // Clip and edit ids whose running job the user cancelled; the clip lane takes an id out
  // when that job ends (under the lane's lock) and then settles its render row.
  larkspool::Guarded<std::set<int64_t>> canceled_clips;
  // Per clip id, the drags in progress that carry it.
  larkspool::Guarded<std::map<int64_t, int>> clip_drags;
  // Per clip id, the drops of drags still waiting for its file.
  larkspool::Guarded<std::map<int64_t, int>> drop_waits;
  std::array<larkspool::Guarded<std::optional<JobReport>>, job_list_slots> slots;
  // The job-list thread's wake-up; none before that thread starts.
  larkspool::Guarded<std::optional<larkspool::Sender<JobsChanged>>> wake;
  // The footage lane's requests and downloads.
  FootageState footage;
};

// A lane's job started: the slot shows it running with no figure. Wakes nobody: the lane's
// hook does.
void job_running(Jobs& jobs, size_t slot, int64_t id);
// A lane's job reports progress; the job list is woken.
void job_progress(Jobs& jobs, size_t slot, int64_t id, double progress);
// Everything that changes what the job list shows calls this; a failed send is ignored.
void notify_jobs_changed(Jobs& jobs);

}  // namespace larkspool::desktop
