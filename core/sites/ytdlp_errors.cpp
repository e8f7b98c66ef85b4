/*
 * Turns yt-dlp's error output into one sentence for the user. Link credentials are removed first,
 * so the log line and the sentence both work from text without them. The error lines are then
 * gathered and the tag and id at their front dropped. An HTTP status that has its own sentence
 * decides before the phrase groups are tried, and a detail that matches neither is quoted in a
 * general sentence.
 */
#include "core/sites/ytdlp_errors.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "core/process/tools.h"
#include "core/sites/messages.h"
#include "core/sites/text_scan.h"
#include "core/text.h"

namespace larkspool {

namespace {

// Phrases are searched for in lower-cased text, so one written with a capital letter would never
// match.
struct PhraseGroup {
  std::initializer_list<std::string_view> phrases;
  std::string_view message;
};

// Tested in this order; the first group with a phrase in the detail gives the message.
const PhraseGroup phrase_groups[] = {
    {{"unsupported url", "is not a valid url", "no suitable extractor"}, sites_texts::unknown_site},
    {{"no such option"}, sites_texts::downloader_out_of_date},
    {{"private video", "video is private"}, sites_texts::video_private},
    {{"members-only", "join this channel", "subscriber-only", "subscribers-only", "only available to subscribers"},
     sites_texts::members_only},
    {{"confirm your age", "age-restricted", "age restricted"}, sites_texts::age_restricted},
    {{"not a bot"}, sites_texts::bot_check},
    {{"--cookies", "logged-in", "log in to", "login required", "sign in to view"}, sites_texts::sign_in_wanted},
    {{"requested format is not available"}, sites_texts::no_audio_format},
    {{"video unavailable", "video is unavailable", "has been removed", "does not exist", "no longer available"},
     sites_texts::video_unavailable},
    {{"timed out", "name resolution", "failed to resolve", "network is unreachable", "connection refused",
      "connection reset"},
     sites_texts::could_not_connect},
};

// The status after "http error ": three digits, or "+" and two digits.
std::optional<int> http_error_status(std::string_view lower) {
  size_t at = lower.find("http error ");
  if (at == std::string_view::npos) return std::nullopt;
  // 11 is the length of "http error ". From "http error 404: not found" this leaves "404: not
  // found", and 4 * 100 + 0 * 10 + 4 gives 404.
  std::string_view n = lower.substr(at + 11);
  if (n.size() < 3) return std::nullopt;
  if (is_ascii_digit(n[0]) && is_ascii_digit(n[1]) && is_ascii_digit(n[2]))
    return (n[0] - '0') * 100 + (n[1] - '0') * 10 + (n[2] - '0');
  if (n[0] == '+' && is_ascii_digit(n[1]) && is_ascii_digit(n[2])) return (n[1] - '0') * 10 + (n[2] - '0');
  return std::nullopt;
}

std::optional<std::string_view> status_message(int status) {
  switch (status) {
    case 403:
      return sites_texts::site_refused;
    case 404:
    case 410:
      return sites_texts::video_unavailable;
    case 429:
      return sites_texts::site_limiting;
    default:
      break;
  }
  if (status >= 500 && status <= 599) return sites_texts::site_having_problems;
  // A status such as 401 has no sentence here, so the caller goes on to the phrase groups.
  return std::nullopt;
}

// The "ERROR: " lines without their prefix, else the last three lines.
std::string error_detail(std::string_view text) {
  std::string detail;
  bool any = false;
  for (std::string_view line : split_lines(text)) {
    if (line.substr(0, 7) != "ERROR: ") continue;
    if (any) detail += '\n';
    detail += line.substr(7);
    any = true;
  }
  return any ? hide_home_folder(detail) : tool_error_tail(text, 3);
}

// A bracketed extractor tag, then an id before ": ", are dropped from the front.
// A message whose own words before its first ": " hold a space stays whole.
std::string_view without_tag_and_id(std::string_view detail) {
  if (detail.empty() || detail.front() != '[') return detail;
  size_t close = detail.find("] ", 1);
  if (close != std::string_view::npos) detail.remove_prefix(close + 2);
  // "[youtube] abc: Video unavailable" has lost its tag by now and loses "abc: " as well, since
  // "abc" holds no space. "[generic] Unable to open: x" keeps "Unable to open: x".
  size_t colon = detail.find(": ");
  if (colon != std::string_view::npos && detail.substr(0, colon).find(' ') == std::string_view::npos)
    detail.remove_prefix(colon + 2);
  return detail;
}

}  // namespace

std::string classify_ytdlp_error(std::string_view raw) {
  std::string text = hide_link_credentials(raw);
  log_line("yt-dlp: " + tool_error_tail(text, 10));

  std::string full_detail = error_detail(text);
  // This is a view into full_detail, which must therefore stay alive until the last use of detail.
  std::string_view detail = without_tag_and_id(full_detail);
  std::string lower = unicode_lower(detail);
  if (auto status = http_error_status(lower))
    if (auto message = status_message(*status)) return std::string(*message);
  // The order matters when a detail fits several groups: one with both "not a bot" and "--cookies"
  // gets the bot check sentence, because that group comes before the sign-in group.
  for (const auto& group : phrase_groups)
    for (std::string_view phrase : group.phrases)
      if (lower.find(phrase) != std::string::npos) return std::string(group.message);
  // Uses detail and not its lower-cased copy, so the user sees yt-dlp's own capitals.
  return fill_text(sites_texts::could_not_get_video, {detail});
}

bool is_site_refusal(const std::exception& e) {
  // Context added around the refusal is no obstacle, since the chain is searched, but the sentence
  // must be a whole message by itself; joined with other words it is not recognized.
  Error error = as_error(e);
  for (const std::string& message : error.chain())
    if (message == sites_texts::site_refused) return true;
  return false;
}

}  // namespace larkspool
