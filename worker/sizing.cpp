/*
 * Decides how many recognition workers to run and how many threads each gets. usable_processors
 * collects the affinity mask, the online count and the cgroup quota, and combine_processor_counts
 * reduces them to one number, from which size_recognition picks the layout. A source that can't be
 * read is passed on as nullopt, never as zero.
 */
#include "worker/sizing.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"

namespace larkspool::worker {

// With CUDA the processor count plays no part. Otherwise 4 processors give u = 2, so one worker
// with 2 threads; 16 give 14, so 3 workers with 4 each; 32 give 30, which stops at 6 workers.
RecognizerSizing size_recognition(bool cuda, std::optional<unsigned> processors, uint64_t batch) {
  RecognizerSizing s;
  s.batch = batch;
  if (cuda) {
    s.workers = 1;
    s.threads = 2;
    return s;
  }
  // Two processors are held back. The comparison keeps the unsigned subtraction from wrapping, and
  // an unknown count is taken as u = 2.
  unsigned u = processors ? (*processors > 2 ? *processors - 2 : 0) : 2;
  if (u < 8) {
    s.workers = 1;
    s.threads = std::max(u, 1u);
  } else if (u < 24) {
    s.workers = u / 4;
    s.threads = 4;
  } else {
    s.workers = 6;
    s.threads = 4;
  }
  return s;
}

// The affinity count is preferred to the online one, and a quota can only lower the result: 16
// with a quota of 4 gives 4. A quota alone gives none.
std::optional<unsigned> combine_processor_counts(std::optional<unsigned> affinity, std::optional<unsigned> online,
                                                 std::optional<unsigned> quota) {
  std::optional<unsigned> n = affinity && *affinity > 0 ? affinity : online;
  if (n && *n == 0) n.reset();
  if (!n) return std::nullopt;
  if (quota) n = std::min(*n, std::max(*quota, 1u));
  return n;
}

// Rounds down but never below 1: 250000 over 100000 gives 2, and 50000 over 100000 gives 1. Zero
// or negative values, such as v1's -1, mean no limit.
std::optional<unsigned> quota_from_cfs(int64_t quota_us, int64_t period_us) {
  if (quota_us <= 0 || period_us <= 0) return std::nullopt;
  return unsigned(std::max<int64_t>(quota_us / period_us, 1));
}

// "200000 100000" gives 2, while "max 100000" means no limit and gives none.
std::optional<unsigned> quota_from_cpu_max(std::string_view text) {
  text = trim_ascii_space(text);
  size_t sp = text.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string_view q = text.substr(0, sp), p = trim_ascii_space(text.substr(sp + 1));
  if (q == "max") return std::nullopt;
  auto quota = parse_i64(q), period = parse_i64(p);
  if (!quota || !period) return std::nullopt;
  return quota_from_cfs(*quota, *period);
}

namespace {

// None when the file is missing or cannot be read: the limit it would give is then unknown.
std::optional<std::string> read_small_file(const std::string& path) {
  try {
    return read_file_if_exists(path);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The kernel answers EINVAL when the mask is too small for it, so the size doubles from 1024 up to
// 1048576 processors. Any other error ends the search.
std::optional<unsigned> affinity_count() {
  for (size_t cpus = 1024; cpus <= (1u << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return std::nullopt;
    size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      int n = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return n > 0 ? std::optional<unsigned>(unsigned(n)) : std::nullopt;
    }
    // Saved first, because freeing the set may change errno.
    int err = errno;
    CPU_FREE(set);
    if (err != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The quota of this process's own cgroup, v2 first, then v1's cpu controller.
std::optional<unsigned> cgroup_quota() {
  auto self = read_small_file("/proc/self/cgroup");
  if (!self) return std::nullopt;
  std::istringstream lines(*self);
  std::string line;
  while (std::getline(lines, line)) {
    // "hierarchy-id:controllers:path"
    size_t a = line.find(':');
    size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    // Only the first two colons separate fields, so a path may contain more of them.
    std::string path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      // Walk up from our own group: any ancestor's limit applies too.
      std::optional<unsigned> best;
      std::string p = path;
      while (true) {
        if (auto text = read_small_file("/sys/fs/cgroup" + p + "/cpu.max"))
          if (auto q = quota_from_cpu_max(*text)) best = best ? std::min(*best, *q) : *q;
        if (p.empty() || p == "/") break;
        size_t slash = p.rfind('/');
        // "/a/b" becomes "/a" and then "/", where the loop stops. The smallest quota met on the
        // way is kept.
        p = slash == 0 ? "/" : p.substr(0, slash);
      }
      if (best) return best;
    } else {
      std::istringstream cs(controllers);
      std::string c;
      bool cpu = false;
      while (std::getline(cs, c, ','))
        if (c == "cpu") cpu = true;
      if (!cpu) continue;
      for (const std::string& root : {std::string("/sys/fs/cgroup/cpu,cpuacct"), std::string("/sys/fs/cgroup/cpu")}) {
        // The group's own folder is tried before the root of the mount, and the first usable quota
        // is returned.
        for (const std::string& dir : {root + path, root}) {
          auto q = read_small_file(dir + "/cpu.cfs_quota_us");
          auto pe = read_small_file(dir + "/cpu.cfs_period_us");
          if (!q || !pe) continue;
          auto qv = parse_i64(trim_ascii_space(*q)), pv = parse_i64(trim_ascii_space(*pe));
          if (qv && pv) {
            if (auto r = quota_from_cfs(*qv, *pv)) return r;
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> usable_processors() {
  // sysconf gives -1 on failure, which becomes none below.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return combine_processor_counts(
      affinity_count(), online > 0 ? std::optional<unsigned>(unsigned(online)) : std::nullopt, cgroup_quota());
}

}  // namespace larkspool::worker
