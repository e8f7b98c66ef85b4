/*
 * Builds the service's addresses, sends HEAD and GET requests to them and sorts the outcomes into
 * found, not there and failed. The address builders take the base as an argument and don't look it
 * up themselves. Both senders build their request with annotations_request, and both ask
 * is_not_there about a failure before they put their own context in front of it. Nothing is kept
 * between calls.
 */
#include "core/annotations/service.h"

#include <cstdlib>
#include <map>

#include "core/annotations/service_texts.h"
#include "core/hosts.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool {

namespace texts = annotations_texts;

std::optional<std::string> base_url_from(const char* value) {
  // getenv gives null for an unset variable, so this test has to come before a view is made of the
  // value.
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  std::string_view s = trim_space(value);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  // Copied, because the view points into the caller's text, which for a variable belongs to the
  // environment.
  return std::string(s);
}

std::optional<std::string> base_url_from_env(const char* name) { return base_url_from(std::getenv(name)); }

std::string annotations_base_url() {
  // A variable that holds only spaces or slashes counts as unset and falls back to the download
  // host.
  if (auto base = base_url_from_env(kAnnotationsUrlVariable)) return *base;
  return "https://" + std::string(kMakerDownloadHost);
}

std::string encode_path_segment(std::string_view text) { return percent_encode(text); }

std::string annotations_file_url(std::string_view base, std::string_view platform, std::string_view platform_id) {
  return fill_text("{}/annotations/{}/{}.json",
                   {base, encode_path_segment(platform), encode_path_segment(platform_id)});
}

std::string annotations_filter_url(std::string_view base) {
  return fill_text("{}/{}", {base, "annotations/filter.bin"});
}

std::string streamer_index_url(std::string_view base) { return fill_text("{}/streamers.json", {base}); }

bool is_streamer_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && (i == 0 || (c != '-' && c != '_'))) return false;
  }
  return true;
}

std::string streamer_card_url(std::string_view base, std::string_view id) {
  return fill_text("{}/streamers/{}.json", {base, id});
}

namespace {

// The host of an address as link safety writes it (lower case, IPv6 without brackets); empty
// when it names none, and then link safety refuses the address itself.
std::string host_of(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view rest = url.substr(sep + 3);
  // The path is cut off before the "@" is looked for; otherwise "a/x@b" would give the host "b"
  // instead of "a".
  rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  // The last "@" ends the user part: "u@v@host" leaves "host", where the first one would leave
  // "v@host".
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 host has colons of its own, so it ends at the bracket and not at the port's colon:
  // "[::1]:80" gives "::1".
  if (rest.starts_with('[')) {
    rest.remove_prefix(1);
    rest = rest.substr(0, std::min(rest.find(']'), rest.size()));
  } else {
    rest = rest.substr(0, std::min(rest.find(':'), rest.size()));
  }
  std::string host(rest);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return host;
}

bool visible_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return false;
  return true;
}

std::optional<std::string> usable_header(const HttpHeaders& headers, std::string_view name) {
  // The first header of that name decides. If its value is unusable the result is none, even when
  // a later header of the same name would do.
  for (const auto& [n, v] : headers) {
    if (!ascii_equal_nocase(n, name)) continue;
    // Checked before trimming, so a control character at either end refuses the value instead of
    // being trimmed away.
    if (!visible_ascii(v)) return std::nullopt;
    std::string_view trimmed = trim_ascii_space(v);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace

HttpRequest annotations_request(std::string method, std::string url) {
  HttpRequest request;
  request.method = std::move(method);
  // Has to read url before it is moved into the request below.
  if (std::string host = host_of(url); !host.empty()) request.hosts_only = {host};
  request.url = std::move(url);
  request.max_redirects = 0;
  request.limits.connect = std::chrono::seconds(10);
  request.limits.head = std::chrono::seconds(20);
  request.limits.body = std::chrono::seconds(120);
  return request;
}

bool is_not_there(const std::exception& e) {
  // An exception of another type gives a null pointer here and so false, as does an Error without
  // an HttpStatus.
  auto* ours = dynamic_cast<const Error*>(&e);
  const HttpStatus* s = ours ? ours->find<HttpStatus>() : nullptr;
  return s && (s->code == 403 || s->code == 404 || s->code == 410);
}

std::optional<std::string> answer_version(const HttpHeaders& headers) {
  if (auto etag = usable_header(headers, "etag")) return etag;
  return usable_header(headers, "last-modified");
}

AnnotationsPresence head_annotations(const HttpClient& http, std::string_view base, std::string_view platform,
                                     std::string_view platform_id) {
  // Declared outside the try so that only opening the request is caught: the failure thrown for a
  // status other than 200 then doesn't get the ask_host context.
  std::optional<DownloadReader> answer;
  try {
    answer.emplace(open_request(http, annotations_request("HEAD", annotations_file_url(base, platform, platform_id)),
                                new_cancel_flag()));
  } catch (const std::exception& e) {
    if (is_not_there(e)) return {};
    throw as_error(e).context(std::string(texts::ask_host));
  }
  // A 204, for example, gets here, since only a status of 400 or more fails by itself.
  if (answer->status() != 200) throw format_error(texts::host_answered, {std::to_string(answer->status())});
  return {true, answer_version(answer->headers())};
}

std::optional<Json> fetch_host_json(const HttpClient& http, const std::string& url, size_t limit) {
  HttpResponse answer;
  try {
    answer = send_request(http, annotations_request("GET", url), limit, new_cancel_flag());
  } catch (const std::exception& e) {
    if (is_not_there(e)) return std::nullopt;
    throw as_error(e).context(std::string(texts::ask_host));
  }
  // A body that breaks off is reported in the answer and not thrown, so it is looked at before the
  // text is parsed.
  if (answer.body_error) throw Error(*answer.body_error).context(std::string(texts::read_answer));
  return with_context(std::string(texts::read_answer), [&] { return with_sorted_keys(parse_json(answer.body).root); });
}

Json with_sorted_keys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    // Elements keep their order; only the objects inside them are sorted.
    for (const Json& v : value) out.push_back(with_sorted_keys(v));
    return out;
  }
  if (!value.is_object()) return value;
  // Holds pointers into value, which outlives the map, so nothing is copied before the keys are in
  // order.
  std::map<std::string, const Json*> keys;  // byte order
  for (const auto& [k, v] : value.items()) keys.emplace(k, &v);
  Json out = Json::object();
  // Each member is sorted in turn: {"b":1,"a":{"d":1,"c":2}} becomes {"a":{"c":2,"d":1},"b":1}.
  for (const auto& [k, v] : keys) out[k] = with_sorted_keys(*v);
  return out;
}

}  // namespace larkspool
