#pragma once
// How the benches time a step: run it a number of times and keep the best and the median,
// so one slow run on a busy machine does not decide the figure.
#include <algorithm>
#include <chrono>
#include <vector>

namespace larkspool::bench {

struct Times {
  double best, median;  // milliseconds
};

template <class F>
Times time_ms(int runs, F&& f) {
  std::vector<double> all;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    all.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(all.begin(), all.end());
  return {all.front(), all[all.size() / 2]};
}

// A step and its floor timed in turns, one run of each after the other, so a machine whose
// speed drifts meets both alike. `ratio` is the median of each turn's own ratio.
struct SideBySide {
  Times floor, ours;
  double ratio;
};

template <class Floor, class Ours>
SideBySide side_by_side(int runs, Floor&& floor, Ours&& ours) {
  std::vector<double> a, b, r;
  auto once = [](auto& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    a.push_back(once(floor));
    b.push_back(once(ours));
    r.push_back(b.back() / a.back());
  }
  auto times = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return Times{v.front(), v[v.size() / 2]};
  };
  std::sort(r.begin(), r.end());
  return {times(a), times(b), r[r.size() / 2]};
}

}  // namespace larkspool::bench
