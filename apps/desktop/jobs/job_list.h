#pragma once
// The job list the interface shows: clips being cut, edits being rendered, removed VODs
// being erased and files being received, rebuilt from the lanes, the slots and the library,
// and published by the "job-list" thread as the `jobs` event when it changed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/desktop/jobs/jobs.h"
#include "core/cancel.h"
#include "core/db/library.h"
#include "core/events.h"
#include "core/json.h"

namespace larkspool::desktop {

enum class JobKind { clip, edit, erase, receive };  // the JSON words, in this order
std::string_view job_kind_word(JobKind kind);

struct Job {
  JobKind kind = JobKind::clip;
  int64_t id = 0;
  std::string label;
  bool running = false;
  std::optional<double> progress;  // a fraction from 0 to 1
  bool operator==(const Job&) const = default;
};

// A file being received from another program, shared by the receive list and the sink
// that writes it: the list shows it and cancels it, the sink counts its bytes.
struct ReceiveJob {
  std::optional<uint64_t> size;  // the bytes the drop announced
  std::string name;              // the name it is received under, its label
  int64_t id = 0;
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> cancelled{false};
};
// Its lock also guards the choice of free names in the incoming folder.
using ReceiveList = larkspool::Guarded<std::vector<std::shared_ptr<ReceiveJob>>>;

// The clip lane's jobs, then the erase lane's, then the receive list's. Entries the library
// cannot read are left out. `reader` is the library's connection for readers.
std::vector<Job> job_list_snapshot(Jobs& jobs, larkspool::Guarded<larkspool::Library>& reader, ReceiveList& receiving);

// The list as `list_jobs` answers it: keys kind, id, label, running, progress.
larkspool::Json serialize_jobs(const std::vector<Job>& list);
// The payload of the `jobs` event: the same objects with their keys in alphabetical order.
larkspool::Json jobs_event_payload(const std::vector<Job>& list);

inline constexpr std::string_view jobs_event = "jobs";
inline constexpr std::string_view job_list_thread_name = "job-list";

using JobSnapshot = std::function<std::vector<Job>()>;

// The job-list thread's loop: every burst of wake-ups gives one rebuild, sent when it differs
// from the last list sent (the first is always sent). Ends when every sender is gone.
void run_job_list(larkspool::Receiver<JobsChanged> wakes, const JobSnapshot& snapshot,
                  const larkspool::EventSink& emit);
// Stores a new wake-up sender in `jobs` and starts the "job-list" thread on its receiver.
std::thread start_job_list(Jobs& jobs, JobSnapshot snapshot, larkspool::EventSink emit);

}  // namespace larkspool::desktop
