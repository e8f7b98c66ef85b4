/*
 * Asks YouTube's oEmbed endpoint which channel a video belongs to, and keeps a VOD's info JSON on
 * disk for reuse. The channel lookup fetches an answer of limited size and accepts it only if its
 * embed code names the same video and its author address is a handle page. The file lookup returns
 * a fresh file at once, and otherwise has lookup_link fill the same path.
 */
#include "core/sites/youtube.h"

#include "core/error.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/json.h"
#include "core/paths/paths.h"
#include "core/sites/lookup.h"

namespace larkspool {

namespace {

constexpr size_t oembed_limit = 65536;

bool is_handle_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '@';
}

// Modified under the age limit ago, or later than now.
bool is_fresh(const std::filesystem::path& file, const Clock& clock) {
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(file, ec);
  // A file that does not exist yet ends here too, which sends vod_info_json on to the lookup.
  if (ec) return false;
  auto modified_wall = std::chrono::file_clock::to_sys(modified);
  // A time in the future gives a negative age and so counts as fresh; an age of exactly 1800
  // seconds does not.
  return clock.wall_now() - modified_wall < info_json_max_age;
}

}  // namespace

YoutubeChannel youtube_oembed(std::string_view video_id, const CancelFlag& cancel, const HttpClient& http,
                              const Clock& clock) {
  // The id goes into the request URL unescaped, so this check has to come first.
  if (!is_youtube_id(video_id)) throw Error("not a YouTube video id");
  const std::string id(video_id);
  const std::string web_host(kYoutubeWebHost);
  std::string url =
      "https://" + web_host + "/oembed?format=json&url=https%3A%2F%2F" + web_host + "%2Fwatch%3Fv%3D" + id;
  std::string body = fetch_limited(http, url, oembed_limit, cancel, clock);
  Json answer = with_context("unreadable oEmbed answer", [&] { return parse_json(body).root; });

  auto member_text = [&](std::string_view key) -> std::optional<std::string> {
    if (!answer.is_object()) return std::nullopt;
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  std::string html = member_text("html").value_or("");
  // The "?" closes the id, so a longer id that merely starts with this one does not match.
  if (html.find(std::string(kYoutubeDomain) + "/embed/" + id + "?") == std::string::npos)
    throw Error("oEmbed answered for another video");
  auto author = member_text("author_url");
  if (!author) throw Error("oEmbed named no channel");
  const std::string prefix = "https://" + web_host + "/@";
  bool handle_address = author->starts_with(prefix) && author->size() > prefix.size();
  for (size_t i = prefix.size(); handle_address && i < author->size(); ++i)
    handle_address = is_handle_char((*author)[i]);
  if (!handle_address) throw Error("oEmbed named the channel by no handle");
  // Starting one before the end of the prefix keeps its "@": an address ending in "/@al" gives the
  // handle "@al".
  return YoutubeChannel{author->substr(prefix.size() - 1), *author};
}

std::filesystem::path vod_info_json(const YtDlpTool& tool, const Vod& vod, const std::filesystem::path& storage_folder,
                                    const CancelFlag& cancel, const HttpClient& http, const Clock& clock) {
  std::filesystem::path file = info_json_path(storage_folder, vod.id);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw os_error(ec.value(), "make the folder " + display_path(file.parent_path()));
  if (is_fresh(file, clock)) return file;
  lookup_link(tool, vod.url, file, cancel, http, clock);
  return file;
}

}  // namespace larkspool
