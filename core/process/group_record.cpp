#include "core/process/group_record.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/process/group_state.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

struct Record {
  std::mutex mutex;
  std::optional<fs::path> folder;
  std::map<pid_t, fs::path> files;  // by group
};

Record& record() {
  static auto* r = new Record;  // never freed: children may be reaped while the program ends
  return *r;
}

std::optional<std::pair<int32_t, uint64_t>> parse_name(const std::string& name) {
  size_t dash = name.find('-');
  if (dash == std::string::npos) return std::nullopt;
  int32_t group = 0;
  uint64_t start = 0;
  const char* b = name.data();
  auto g = std::from_chars(b, b + dash, group);
  auto s = std::from_chars(b + dash + 1, b + name.size(), start);
  if (g.ec != std::errc() || g.ptr != b + dash || s.ec != std::errc() || s.ptr != b + name.size()) return std::nullopt;
  return std::pair{group, start};
}

}  // namespace

void record_started_groups_in(const fs::path& folder) {
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  std::lock_guard lock(record().mutex);
  if (folder.empty()) record().folder.reset();
  else record().folder = folder;
}

void note_started_group(pid_t group) {
  auto stat = process_stat(group);
  if (!stat) return;
  Record& r = record();
  std::lock_guard lock(r.mutex);
  if (!r.folder) return;
  fs::path file = *r.folder / (std::to_string(group) + "-" + std::to_string(stat->start));
  // An empty file: nothing in it can be half written. Without it the group still dies with
  // the program; only what a killed tool's helpers leave is missed.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  r.files[group] = file;
}

void forget_started_group(pid_t group) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  auto it = r.files.find(group);
  if (it == r.files.end()) return;
  remove_quietly(it->second);
  r.files.erase(it);
}

int kill_recorded_groups(const fs::path& folder, const Clock& clock) {
  std::vector<int32_t> killed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path file = it->path();
    if (auto entry = parse_name(file.filename().native()); entry && entry->first > 1) {
      auto [group, start] = *entry;
      auto leader = process_stat(group);
      if (leader && leader->state != 'Z' && leader->state != 'X') {
        // The same process, still leading its group: ours.
        if (leader->start == start && leader->group == group && ::kill(-group, SIGKILL) == 0) killed.push_back(group);
      } else if (!leader) {
        // The leader went and took its id with it, but members it started may be left.
        for (int32_t member : live_members_started_since(group, start)) ::kill(member, SIGKILL);
        killed.push_back(group);
      }
    }
    remove_quietly(file);
  }
  wait_until_groups_gone(killed, std::chrono::seconds(5), clock);
  return static_cast<int>(killed.size());
}

}  // namespace larkspool
