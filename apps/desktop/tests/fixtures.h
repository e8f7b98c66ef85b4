#pragma once
// Small things the desktop program's tests share.
#include <ctime>

#include <chrono>

#include "shell/app.h"

namespace larkspool::desktop::testing {

// An application with no window, no permission lists and an empty managed state.
inline larkspool::shell::AppHandle test_app() {
  larkspool::shell::Context c;
  c.identifier = "app.test";
  return larkspool::shell::Builder().build(std::move(c));
}

// 23:00 UTC on that day: east of UTC the local date is already the next one, so a name
// made from the local date shows.
inline std::chrono::system_clock::time_point utc_day(int year, int month, int day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 23;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

}  // namespace larkspool::desktop::testing
