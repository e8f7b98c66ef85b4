#pragma once
// The chat's JSON requests to the sites. request_json waits out the process-wide pause of the
// last 429 before every try, asks at most six times when told to slow down, and sorts its
// failures into transient ones (worth asking again later) and final ones.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/cancel.h"
#include "core/chat/chat_net.h"
#include "core/json.h"
#include "core/sites/twitch.h"

namespace larkspool {

using ExtraHeader = std::pair<std::string, std::string>;

constexpr size_t chat_body_limit = 4 << 20;
constexpr std::chrono::seconds pause_after_429{5};

// POST of `body` as JSON, or GET without one. Failures: Canceled; Transient "contact {host}:
// {error}", "{host} answered {status} when asked for the chat." (429 on the sixth try, 500 and
// above), "read the chat from {host}: {error}"; final "unreadable chat from {host}: {error}"
// and the status sentence for any other status but 200.
Json request_json(const ChatNet& net, const std::string& url, const std::optional<Json>& body,
                  const std::optional<ExtraHeader>& header, const CancelFlag& cancel);

// request_json as the poster of a Twitch question (post_graphql in core/sites/twitch.h).
JsonPost paced_post(const ChatNet& net, const CancelFlag& cancel);

// The text after the first "://" up to the next "/" (or a second "://"); the whole text when
// it has no "://".
std::string_view url_host(std::string_view url);

// Until `deadline`, in sleeps of at most 100 ms; Canceled as soon as the flag is seen.
void wait_cancellable(const Clock& clock, Clock::Mono deadline, const CancelFlag& cancel);

// A Transient anywhere in the error's chain.
bool is_transient(const std::exception& e);

// Asks for one page; a transient failure is asked again after 2, 4, 8 and 16 s, each time
// logged as "chat: {error}; asking again in {n} s". Any other failure, or the fifth transient
// one, is thrown.
template <class Ask>
auto ask_with_repeats(const ChatNet& net, const CancelFlag& cancel, Ask&& ask) -> decltype(ask());

void log_repeat(const Error& e, int seconds);

template <class Ask>
auto ask_with_repeats(const ChatNet& net, const CancelFlag& cancel, Ask&& ask) -> decltype(ask()) {
  for (int repeats = 0;; ++repeats) {
    try {
      return ask();
    } catch (const Error& e) {
      if (!e.has<Transient>() || repeats == 4) throw;
      const int seconds = 2 << repeats;
      log_repeat(e, seconds);
      wait_cancellable(*net.clock, net.clock->now() + std::chrono::seconds(seconds), cancel);
    }
  }
}

}  // namespace larkspool
