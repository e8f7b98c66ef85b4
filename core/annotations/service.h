#pragma once
// The maker's annotations service ("Wrenfeed" to the user), and the program's one way of
// reaching it. It publishes the annotations files of VODs, a filter that tells which VODs have
// them, an index of streamers and one card per streamer.
// - The base address is LARKSPOOL_ANNOTATIONS_URL when that gives one, else the maker's
//   download host; it is looked up again at every use.
// - Every request goes through the program's one HTTP client (https only, link safety) with
//   the service's own rules: only to the base address's host, no redirect followed, 10 s to
//   connect, 20 s to the answer's head, 120 s for a body, and a size cap for each kind of
//   answer.
// - A 403, 404 or 410 means the thing is not there: never an error.
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/net/http.h"

namespace larkspool {

inline constexpr const char* kAnnotationsUrlVariable = "LARKSPOOL_ANNOTATIONS_URL";

// The largest answers read, in bytes.
inline constexpr size_t kFilterLimit = 16 * 1024 * 1024;
inline constexpr size_t kStreamerIndexLimit = 16 * 1024 * 1024;
inline constexpr size_t kStreamerCardLimit = 256 * 1024;
inline constexpr size_t kAnnotationsFileLimit = 64 * 1024 * 1024;

// A base address from a variable's value: none when it is missing, not UTF-8, or empty once
// trimmed of white space and of every trailing "/".
std::optional<std::string> base_url_from(const char* value);
// The same for the variable of that name, read at every call.
std::optional<std::string> base_url_from_env(const char* name);
// LARKSPOOL_ANNOTATIONS_URL's base, else "https://" and the maker's download host.
std::string annotations_base_url();

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX": a segment never leaves
// its place in the path.
std::string encode_path_segment(std::string_view text);

// The service's addresses, each on the base address given.
std::string annotations_file_url(std::string_view base, std::string_view platform, std::string_view platform_id);
std::string annotations_filter_url(std::string_view base);
std::string streamer_index_url(std::string_view base);
// A streamer's id: 1 to 64 characters, each a lower-case ASCII letter, a digit, "-" or "_",
// the first a letter or a digit.
bool is_streamer_id(std::string_view id);
// The id goes in as it is: only ids is_streamer_id takes are asked for.
std::string streamer_card_url(std::string_view base, std::string_view id);

// A request to the service with its rules (host, redirects, time limits); a status of 400 or
// more fails with HttpStatus.
HttpRequest annotations_request(std::string method, std::string url);

// The failure is the service saying the thing is not there: a 403, 404 or 410.
bool is_not_there(const std::exception& e);

// The version of an answer: its "etag" when that is visible ASCII (tabs allowed) and not blank,
// else its "last-modified" by the same rule, else none. Trimmed.
std::optional<std::string> answer_version(const HttpHeaders& headers);

// Whether the service has annotations for a VOD, and their version when it said.
struct AnnotationsPresence {
  bool there = false;
  std::optional<std::string> version;
  bool operator==(const AnnotationsPresence&) const = default;
};

// A HEAD for the VOD's annotations file. Fails "ask the file host: …" when the request fails,
// and "the file host answered {}" for an answer other than 200 that is no failure.
AnnotationsPresence head_annotations(const HttpClient& http, std::string_view base, std::string_view platform,
                                     std::string_view platform_id);

// A GET of a JSON document of at most `limit` bytes: the value, or none when it is not there.
// Fails "ask the file host: …" when the request fails, "read the file host's answer: …" when
// the body is too long, breaks off or is not JSON.
std::optional<Json> fetch_host_json(const HttpClient& http, const std::string& url, size_t limit);

// The value with every object's keys in ascending byte order, as answers pass the service's
// documents on.
Json with_sorted_keys(const Json& value);

}  // namespace larkspool
