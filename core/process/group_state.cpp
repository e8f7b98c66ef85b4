/*
 * Reads process states from /proc to tell whether groups still have living members. One parser
 * serves both the lookup of a single process and the scans over all of them, and the wait repeats
 * the group check until a time limit.
 */
#include "core/process/group_state.h"

#include <signal.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/files.h"

namespace larkspool {

namespace {

// "/proc/{pid}/stat": "pid (name) state ppid pgrp … starttime …" (the start time is the 22nd
// field); the name may hold anything, even ")".
std::optional<ProcessStat> read_stat(const fs::path& stat_file) {
  std::optional<std::string> text;
  try {
    text = read_file_if_exists(stat_file);
  } catch (const Error&) {
    return std::nullopt;  // the process went while it was read
  }
  if (!text) return std::nullopt;
  // The last ")" ends the name, since the fields after it hold none: for "7 (a) b) S 1 7" the
  // state is S.
  size_t close = text->rfind(')');
  if (close == std::string::npos || close + 4 > text->size()) return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(close + 2);
  ProcessStat s;
  s.state = rest[0];
  rest.remove_prefix(1);
  int64_t numbers[19];  // fields 4 (the parent) to 22 (the start time)
  for (int64_t& n : numbers) {
    // One space is taken off by hand before each number, because from_chars skips no white space.
    if (rest.empty() || rest[0] != ' ') return std::nullopt;
    rest.remove_prefix(1);
    auto r = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (r.ec != std::errc()) return std::nullopt;
    rest.remove_prefix(size_t(r.ptr - rest.data()));
  }
  // Index 0 is field 4, so the group, field 5, is at 1 and the start time, field 22, at 18.
  s.group = numbers[1];
  s.start = static_cast<uint64_t>(numbers[18]);
  return s;
}

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

std::optional<ProcessStat> process_stat(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  return read_stat(fs::path("/proc") / std::to_string(pid) / "stat");
}

std::vector<int32_t> live_members_started_since(int32_t group, uint64_t start) {
  std::vector<int32_t> members;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (!is_digits(name)) continue;
    auto s = read_stat(it->path() / "stat");
    // The start time keeps out processes older than the given one that share the group number.
    if (s && s->group == group && s->state != 'Z' && s->state != 'X' && s->start >= start)
      members.push_back(std::stoi(name));
  }
  return members;
}

int live_group_members(int32_t group) {
  int count = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_digits(it->path().filename().native())) continue;
    auto s = read_stat(it->path() / "stat");
    if (s && s->group == group && s->state != 'Z' && s->state != 'X') ++count;
  }
  return count;
}

bool process_group_gone(int32_t group) {
  // Signal 0 delivers nothing and only tests the group. It succeeds for zombies too, so the slower
  // scan of /proc must then decide.
  if (::kill(-group, 0) != 0) return true;
  return live_group_members(group) == 0;
}

bool wait_until_groups_gone(std::span<const int32_t> groups, std::chrono::nanoseconds limit, const Clock& clock) {
  return poll_until(clock, limit, std::chrono::milliseconds(20), [&] {
    // Ids of 1 or less are skipped because kill gives 0 and -1 special meanings: the caller's own
    // group, and every process it may signal.
    for (int32_t g : groups)
      if (g > 1 && !process_group_gone(g)) return false;
    return true;
  });
}

}  // namespace larkspool
