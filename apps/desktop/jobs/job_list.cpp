/*
 * Builds the job list and publishes it from a loop. A snapshot first copies the lanes' keys and
 * the slots' reports, each under its own lock, then turns ids into labels while it holds the
 * library. These copies are not from one instant, so progress is matched to its job by id. The
 * loop compares whole lists, and two serializers write the same entries with different key orders.
 */
#include "apps/desktop/jobs/job_list.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/clips/read.h"
#include "core/rows/vod_rows.h"
#include "core/thread.h"

namespace larkspool::desktop {

std::string_view job_kind_word(JobKind kind) {
  switch (kind) {
    case JobKind::clip:
      return "clip";
    case JobKind::edit:
      return "edit";
    case JobKind::erase:
      return "erase";
    case JobKind::receive:
      return "receive";
  }
  return "clip";
}

namespace {
// The lane's ids, the running one first; an id met before in the lane is skipped.
std::vector<std::pair<int64_t, bool>> lane_jobs(const LaneKeys& keys) {
  std::vector<std::pair<int64_t, bool>> out;
  // The clip lane may queue an id again while it runs; such an id gives one entry, the running
  // one, so running 7 with queue 7, 9 lists 7 and 9.
  std::set<int64_t> seen;
  if (keys.running && seen.insert(*keys.running).second) out.emplace_back(*keys.running, true);
  for (int64_t id : keys.queued)
    if (seen.insert(id).second) out.emplace_back(id, false);
  return out;
}

// The slot keeps its last report after a job ends, so a report for another id counts as no
// progress. NaN, the unmeasured state, becomes none too: NaN never equals itself, and one in a
// list would make every comparison in `run_job_list` differ.
std::optional<double> running_progress(const std::optional<JobReport>& slot, int64_t id, bool running) {
  if (!running || !slot || slot->id != id || !std::isfinite(slot->progress)) return std::nullopt;
  return std::clamp(slot->progress, 0.0, 1.0);
}

// The clip lane's entry for one id, or none when it is not to be listed.
std::optional<Job> clip_lane_job(const Library& lib, Jobs& jobs, int64_t id) {
  // The lane mixes clips and edits under one kind of id: no answer leaves the id out, false makes
  // it an edit, true a clip.
  auto on_bar = larkspool::clip_on_bar(lib, id);
  if (!on_bar) return std::nullopt;
  if (!*on_bar) {
    auto title = larkspool::clip_title(lib, id);
    if (!title) return std::nullopt;
    return Job{JobKind::edit, id, std::move(*title)};
  }
  auto clip = larkspool::get_clip(lib, id);
  if (!clip) return std::nullopt;
  // A clip that is not shown is listed only while a drag carries it or a drop waits for its file.
  if (!clip->shown && !jobs.clip_drags.lock()->count(id) && !jobs.drop_waits.lock()->count(id)) return std::nullopt;
  return Job{JobKind::clip, id, std::move(clip->title)};
}

std::optional<Job> erase_lane_job(const Library& lib, int64_t vod) {
  auto v = larkspool::get_vod(lib, vod);
  if (!v) return std::nullopt;
  return Job{JobKind::erase, vod, std::move(v->title)};
}

template <class Read>
void add_lane(std::vector<Job>& out, const LaneKeys& keys, const std::optional<JobReport>& slot, Read&& read) {
  for (auto [id, running] : lane_jobs(keys)) {
    std::optional<Job> job;
    // The catch sits inside the loop so that one unreadable entry does not cost the rest of the
    // lane.
    try {
      job = read(id);
    } catch (const std::exception&) {
      // An entry the library cannot read is left out.
    }
    if (!job) continue;
    job->running = running;
    job->progress = running_progress(slot, id, running);
    out.push_back(std::move(*job));
  }
}

Json job_json(const Job& j, bool alphabetical) {
  Json progress = j.progress ? Json(*j.progress) : Json(nullptr);
  Json o = Json::object();
  if (alphabetical) {
    o["id"] = j.id;
    o["kind"] = job_kind_word(j.kind);
    o["label"] = j.label;
    o["progress"] = progress;
    o["running"] = j.running;
  } else {
    o["kind"] = job_kind_word(j.kind);
    o["id"] = j.id;
    o["label"] = j.label;
    o["running"] = j.running;
    o["progress"] = progress;
  }
  return o;
}

Json jobs_json(const std::vector<Job>& list, bool alphabetical) {
  Json out = Json::array();
  for (const Job& j : list) out.push_back(job_json(j, alphabetical));
  return out;
}
}  // namespace

std::vector<Job> job_list_snapshot(Jobs& jobs, larkspool::Guarded<Library>& reader, ReceiveList& receiving) {
  // Keys are copied out so that no lane's lock is held during the library reads below.
  LaneKeys clips = lane_keys(jobs.clips, [](int64_t id) { return id; });
  LaneKeys erasing = lane_keys(jobs.erase, [](const EraseJob& e) { return e.vod; });
  std::optional<JobReport> clip_report = *jobs.slots[clip_slot].lock();
  std::optional<JobReport> erase_report = *jobs.slots[erase_slot].lock();

  std::vector<Job> out;
  auto lib = reader.lock();
  add_lane(out, clips, clip_report, [&](int64_t id) { return clip_lane_job(*lib, jobs, id); });
  add_lane(out, erasing, erase_report, [&](int64_t vod) { return erase_lane_job(*lib, vod); });
  for (const auto& r : *receiving.lock()) {
    std::optional<double> progress;
    // With 300 of 1200 bytes this gives 0.25; more bytes than announced stay at 1, and an unknown
    // or zero size leaves progress empty.
    if (r->size && *r->size != 0) progress = std::min(1.0, double(r->bytes.load()) / double(*r->size));
    out.push_back(Job{JobKind::receive, r->id, r->name, true, progress});
  }
  return out;
}

Json serialize_jobs(const std::vector<Job>& list) { return jobs_json(list, false); }
Json jobs_event_payload(const std::vector<Job>& list) { return jobs_json(list, true); }

void run_job_list(larkspool::Receiver<JobsChanged> wakes, const JobSnapshot& snapshot,
                  const larkspool::EventSink& emit) {
  std::optional<std::vector<Job>> last;
  while (wakes.recv()) {
    // Emptying the channel before the snapshot matters: a wake-up that comes during the rebuild
    // stays queued and causes another round, so its change is not missed.
    while (wakes.try_recv()) {
    }
    std::vector<Job> now = snapshot();
    if (last && *last == now) continue;
    emit(jobs_event, jobs_event_payload(now));
    last = std::move(now);
  }
}

std::thread start_job_list(Jobs& jobs, JobSnapshot snapshot, larkspool::EventSink emit) {
  // The sender is stored before the thread starts, so a wake-up sent in between waits in the
  // channel.
  auto [tx, rx] = larkspool::channel<JobsChanged>();
  *jobs.wake.lock() = std::move(tx);
  return larkspool::start_thread(std::string(job_list_thread_name),
                                 [rx = std::move(rx), snapshot = std::move(snapshot),
                                  emit = std::move(emit)]() mutable { run_job_list(std::move(rx), snapshot, emit); });
}

}  // namespace larkspool::desktop
