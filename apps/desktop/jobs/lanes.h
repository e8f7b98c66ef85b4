#pragma once
// A job lane: one long-lived thread taking items from its queue one at a time, in queue
// order, and running one body per item with a fresh cancel flag. Callers on any thread add
// items, move them forward, take them out or raise the running job's flag.
// - Every change of the queue or of the running job calls the lane's notify hook, always
//   with the lane's lock released (the hook takes the job list's own locks).
// - No operation holds two lanes' locks at once.
// - A body's failure never ends the lane.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/desktop/jobs/messages.h"
#include "core/cancel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/text.h"
#include "core/thread.h"

namespace larkspool::desktop {

template <class Item>
struct RunningJob {
  Item item;
  larkspool::CancelFlag cancel;
};

template <class Item>
struct LaneState {
  std::deque<Item> queue;  // the front runs next
  std::optional<RunningJob<Item>> current;
  bool stop = false;
};

// What an operation did to the queue: nothing (no hook), moved items (hook), or added one
// (the lane thread is woken, then the hook).
enum class LaneChange { none, moved, added };

template <class Item>
class JobLane {
public:
  using Hook = std::function<void()>;
  using Body = std::function<void(const Item&, const larkspool::CancelFlag&)>;
  // Run when a job has ended: `under_lock` with the lane's lock still held, as the running
  // job is cleared (so nothing can be marked on that job after it looked), and `after`,
  // with the lock released, when `under_lock` answered true.
  struct EndHooks {
    std::function<bool(const Item&)> under_lock;
    std::function<void(const Item&)> after;
  };

  // Runs `f` on the state under the lock, then acts on the LaneChange it answers.
  template <class F>
  void change(F&& f) {
    LaneChange c;
    {
      auto s = state_.lock();
      c = f(*s);
    }
    if (c == LaneChange::added) changed_.notify_one();
    if (c != LaneChange::none) notify();
  }

  // Reads the state under the lock.
  template <class F>
  auto inspect(F&& f) {
    auto s = state_.lock();
    return f(std::as_const(*s));
  }

  // The lock itself and a wait of at most `slice` for the running job to change, for
  // callers that wait for a job to end.
  typename larkspool::Guarded<LaneState<Item>>::Handle lock() { return state_.lock(); }
  void wait_for_change(typename larkspool::Guarded<LaneState<Item>>::Handle& held, std::chrono::milliseconds slice) {
    changed_.wait_for(held.lock(), slice);
  }

  // The hook, when it has been set; nothing before.
  void notify() const {
    if (auto h = hook_.load()) (*h)();
  }

  // Fills the hook and starts the lane's thread, both once; later calls do nothing and
  // answer a thread that is not joinable. The program detaches the thread.
  std::thread start(std::string name, Hook hook, Body body, EndHooks ended = {}) {
    if (started_.exchange(true)) return {};
    ended_ = std::move(ended);
    hook_.store(std::make_shared<const Hook>(std::move(hook)));
    return larkspool::start_thread(name, [this, name, body = std::move(body)] { run(name, body); });
  }

  // Ends the thread at its next look at the flag (never in the middle of a job). The
  // program never stops a lane; tests do, to join their threads.
  void stop() {
    state_.lock()->stop = true;
    changed_.notify_all();
  }

private:
  void run(const std::string& name, const Body& body) {
    for (;;) {
      RunningJob<Item> job;
      {
        auto s = state_.lock();
        changed_.wait(s.lock(), [&] { return s->stop || !s->queue.empty(); });
        if (s->stop) return;
        job = {std::move(s->queue.front()), larkspool::new_cancel_flag()};
        s->queue.pop_front();
        s->current = job;
      }
      notify();
      try {
        body(job.item, job.cancel);
      } catch (const std::exception& e) {
        larkspool::log_line(
            larkspool::fill_text(larkspool::jobs_texts::lane_job_failed, {name, larkspool::as_error(e).message()}));
      }
      bool after = false;
      {
        auto s = state_.lock();
        s->current.reset();
        if (ended_.under_lock) after = ended_.under_lock(job.item);
      }
      changed_.notify_all();
      if (after && ended_.after) {
        try {
          ended_.after(job.item);
        } catch (const std::exception& e) {
          larkspool::log_line(
              larkspool::fill_text(larkspool::jobs_texts::lane_job_failed, {name, larkspool::as_error(e).message()}));
        }
      }
      notify();
    }
  }

  larkspool::Guarded<LaneState<Item>> state_{larkspool::LockRank::lane};
  std::condition_variable changed_;
  std::atomic<std::shared_ptr<const Hook>> hook_;
  EndHooks ended_;  // set before the thread starts
  std::atomic<bool> started_{false};
};

// Pushes the item at the back without looking at the queue.
template <class Item>
void push_job(JobLane<Item>& lane, Item item) {
  lane.change([&](LaneState<Item>& s) {
    s.queue.push_back(std::move(item));
    return LaneChange::added;
  });
}

// Queues the item unless an item of its VOD is queued, or runs with its flag still down;
// only the VOD id is compared. For lanes whose items carry data beside a VOD id.
template <class Item>
void enqueue_keyed_job(JobLane<Item>& lane, Item item) {
  lane.change([&](LaneState<Item>& s) {
    if (s.current && s.current->item.vod == item.vod && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
    for (const Item& q : s.queue)
      if (q.vod == item.vod) return LaneChange::none;
    s.queue.push_back(std::move(item));
    return LaneChange::added;
  });
}

// The running job's key, then the queued items' keys in queue order.
struct LaneKeys {
  std::optional<int64_t> running;
  std::vector<int64_t> queued;
};
template <class Item, class Key>
LaneKeys lane_keys(JobLane<Item>& lane, Key&& key) {
  return lane.inspect([&](const LaneState<Item>& s) {
    LaneKeys out;
    if (s.current) out.running = key(s.current->item);
    for (const Item& q : s.queue) out.queued.push_back(key(q));
    return out;
  });
}

// Lanes whose items are plain ids (clips and edits, storyboards' VODs).
using IdLane = JobLane<int64_t>;

// Queues the id unless it is queued already; a running id is queued again.
void enqueue_job(IdLane& lane, int64_t id);
// Raises the running job's flag when it is the id; the queue is left as it is and nothing
// waits for the job to end.
void stop_running_job(IdLane& lane, int64_t id);
// Moves the id to the front: a queued id is taken out of its place, a running id whose flag
// is down stays as it is, any other id is pushed at the front.
void urge(IdLane& lane, int64_t id);
// Moves the id to the front only when it waits in the queue, in one look: a job that has
// started meanwhile is not queued again. Answers whether it moved.
bool urge_queued(IdLane& lane, int64_t id);
// Takes every queued occurrence of the id out and answers true; when none was queued,
// raises the running job's flag if it is the id and answers false.
bool remove_queued_job(IdLane& lane, int64_t id);
// Takes every queued occurrence of the id out, then raises the running job's flag when it
// is the id. Does not wait.
void cancel_storyboard(IdLane& lane, int64_t vod);
// The same, then waits (20 s at most) until no job of the VOD runs.
void stop_storyboard_and_wait(IdLane& lane, int64_t vod, const larkspool::Clock& clock);

inline constexpr std::chrono::seconds storyboard_stop_limit{20};

}  // namespace larkspool::desktop
