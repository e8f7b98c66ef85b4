/*
 * Keeps the process-wide request pacing and failure memory, and decides when a path that failed
 * may be fetched again.
 */
#include "core/chat/chat_net.h"

namespace larkspool {

RequestPacing& shared_request_pacing() {
  static RequestPacing pacing;
  return pacing;
}

UnreachablePaths& shared_unreachable_paths() {
  static UnreachablePaths paths;
  return paths;
}

bool UnreachablePaths::recently(const std::filesystem::path& path, const Clock& clock) const {
  auto held = failures_.lock();
  auto it = held->find(path);
  if (it == held->end()) return false;
  const Clock::Mono now = clock.now();
  // A failure noted at 1000 s still blocks at 1299 s and is over at 1300 s.
  return it->second > now || now - it->second < std::chrono::seconds(300);
}

void UnreachablePaths::note(const std::filesystem::path& path, bool failed, Clock::Mono now) {
  auto held = failures_.lock();
  if (failed) (*held)[path] = now;
  else held->erase(path);
}

}  // namespace larkspool
