#pragma once
// How many recognition threads, and library threads in each, a run gets.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspool::worker {

struct RecognizerSizing {
  unsigned workers = 1;
  unsigned threads = 1;
  uint64_t batch = 1;
};

// `processors`: how many processors the process may use, none when unknown.
RecognizerSizing size_recognition(bool cuda, std::optional<unsigned> processors, uint64_t batch);

// The affinity count (or the online count when the mask is unreadable or empty), capped by
// the control group's quota. None when neither count is known.
std::optional<unsigned> combine_processor_counts(std::optional<unsigned> affinity, std::optional<unsigned> online,
                                                 std::optional<unsigned> quota);
// A cgroup v2 "cpu.max" text ("max 100000" or "200000 100000") as whole processors.
std::optional<unsigned> quota_from_cpu_max(std::string_view text);
// cgroup v1 quota and period in microseconds (quota -1: none).
std::optional<unsigned> quota_from_cfs(int64_t quota_us, int64_t period_us);

// The processors this process may use, from the running system.
std::optional<unsigned> usable_processors();

}  // namespace larkspool::worker
