#pragma once
// Chat and emotes download: the readers of Twitch's, Kick's and YouTube's chat, the pacing all
// chat requests share, channel identities, the emote providers' sets with their cache, and
// the worker that stores each VOD's chat. What the folder guarantees:
// - after any 429 every paced request of the process waits until the same instant, and a
//   transient failure is asked again after 2, 4, 8 and 16 s, never more often;
// - a download stores its lines in batches together with the positions it can resume from,
//   and the old chat of a VOD goes only in the transaction of the first new batch;
// - every wait looks at its cancel flag at least every 100 ms; yt-dlp's process group is
//   killed on every way out of a chat run but its normal end;
// - every link taken from a site's answer passes link safety before it is fetched.
// What it reaches the network and the time with travels in ChatNet, so tests hand in a client
// of loopback fakes, a manual clock and a pacing and failure memory of their own.
#include <filesystem>
#include <map>
#include <optional>

#include "core/clock.h"
#include "core/guarded.h"
#include "core/net/http.h"

namespace larkspool {

// The instant before which no paced request may start; set by every 429, never cleared.
class RequestPacing {
public:
  std::optional<Clock::Mono> not_before() const { return *state_.lock(); }
  void hold_until(Clock::Mono instant) { *state_.lock() = instant; }

private:
  mutable Guarded<std::optional<Clock::Mono>> state_;
};
// The program's one pacing.
RequestPacing& shared_request_pacing();

// Cache files whose last fetch failed, with the instant of that failure: for 300 s they are
// not asked for again.
class UnreachablePaths {
public:
  bool recently(const std::filesystem::path& path, const Clock& clock) const;
  // A failed fetch records the path with `now`; a successful one forgets it.
  void note(const std::filesystem::path& path, bool failed, Clock::Mono now);

private:
  mutable Guarded<std::map<std::filesystem::path, Clock::Mono>> failures_;
};
// The program's one failure memory.
UnreachablePaths& shared_unreachable_paths();

struct ChatNet {
  const HttpClient* http = &shared_http_client();
  const Clock* clock = system_clock().get();
  RequestPacing* pacing = &shared_request_pacing();
  UnreachablePaths* unreachable = &shared_unreachable_paths();
};

}  // namespace larkspool
