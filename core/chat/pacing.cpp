/*
 * Sends the chat's JSON requests one try at a time, waiting out the shared pause before each, and
 * marks failures worth repeating with Transient. Two loops work together: request_json itself
 * repeats after a 429, while ask_with_repeats in the header reads the Transient mark and repeats
 * the whole call after a growing wait.
 */
#include "core/chat/pacing.h"

#include <algorithm>
#include <cstdio>

#include "core/chat/messages.h"
#include "core/log.h"
#include "core/text.h"

namespace larkspool {

namespace {

Error status_error(std::string_view host, int status) {
  return Error(fill_text(chat_texts::site_answered, {host, std::to_string(status)}), HttpStatus{status});
}

// Waits out the pause of the last 429, reading it again after every sleep.
void wait_for_pacing(const ChatNet& net, const CancelFlag& cancel) {
  for (;;) {
    // Another slice's 429 may have moved the pause while this thread slept.
    std::optional<Clock::Mono> until = net.pacing->not_before();
    const Clock::Mono now = net.clock->now();
    if (!until || *until <= now) return;
    net.clock->sleep_for(std::min<Clock::Mono::duration>(*until - now, cancel_poll_interval));
    check_canceled(cancel);
  }
}

}  // namespace

std::string_view url_host(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  std::string_view rest = url.substr(scheme + 3);
  // Without a "/" or second "://" both finds give npos and the whole rest is the host.
  return rest.substr(0, std::min(rest.find('/'), rest.find("://")));
}

bool is_transient(const std::exception& e) {
  auto* ours = dynamic_cast<const Error*>(&e);
  return ours && ours->has<Transient>();
}

void wait_cancellable(const Clock& clock, Clock::Mono deadline, const CancelFlag& cancel) {
  // Tested before the loop so that a deadline already past still ends in Canceled.
  check_canceled(cancel);
  for (Clock::Mono now = clock.now(); now < deadline; now = clock.now()) {
    clock.sleep_for(std::min<Clock::Mono::duration>(deadline - now, cancel_poll_interval));
    check_canceled(cancel);
  }
}

void log_repeat(const Error& e, int seconds) {
  log_line("chat: " + e.message() + "; asking again in " + std::to_string(seconds) + " s");
}

Json request_json(const ChatNet& net, const std::string& url, const std::optional<Json>& body,
                  const std::optional<ExtraHeader>& header, const CancelFlag& cancel) {
  check_canceled(cancel);
  const std::string host(url_host(url));
  for (int attempt = 1;; ++attempt) {
    wait_for_pacing(net, cancel);
    // Built anew for every try, because send_request takes the last one by move.
    HttpRequest request;
    request.url = url;
    request.any_status = true;
    if (body) {
      request.method = "POST";
      request.headers.emplace_back("Content-Type", "application/json");
      request.body = write_json(*body);
    }
    if (header) request.headers.push_back(*header);
    HttpResponse answer;
    try {
      answer = send_request(*net.http, std::move(request), chat_body_limit, cancel, *net.clock);
    } catch (const Error& e) {
      // Canceled passes unchanged; wrapped as Transient it would be asked again.
      if (e.has<Canceled>()) throw;
      throw Error("contact " + host + ": " + e.message(), Transient{});
    }
    if (answer.status == 429) {
      // Tries one to five set the pause and go on; the sixth throws without setting it.
      if (attempt == 6) throw status_error(host, 429).add_cause(Transient{});
      net.pacing->hold_until(net.clock->now() + pause_after_429);
      check_canceled(cancel);
      continue;
    }
    if (answer.status >= 500) throw status_error(host, answer.status).add_cause(Transient{});
    if (answer.status != 200) throw status_error(host, answer.status);
    // Looked at after the status, so that an error answer with a broken body is reported by its
    // status.
    if (answer.body_error) throw Error("read the chat from " + host + ": " + answer.body_error->message(), Transient{});
    try {
      return parse_json(answer.body).root;
    } catch (const Error& e) {
      // Carries no Transient of its own: a body that isn't JSON is final.
      throw Error(e).context("unreadable chat from " + host);
    }
  }
}

JsonPost paced_post(const ChatNet& net, const CancelFlag& cancel) {
  // Keeps net by reference, so the ChatNet must outlive the returned poster.
  return [&net, cancel](const std::string& url, const Json& body, const ExtraHeader& header) {
    return request_json(net, url, body, header, cancel);
  };
}

}  // namespace larkspool
