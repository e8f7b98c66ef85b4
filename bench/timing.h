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

}  // namespace larkspool::bench
