/*
 * Looks a link up with yt-dlp first and falls back to Kick's API only for a Kick VOD link whose
 * yt-dlp run failed. On the fallback road yt-dlp runs a second time, on the stream address Kick
 * gave. On both roads the info file is written last, once no step is left that could fail the
 * lookup.
 */
#include "core/sites/lookup.h"

#include <optional>

#include "core/error.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/net/link.h"
#include "core/sites/kick.h"
#include "core/sites/messages.h"
#include "core/sites/ytdlp_info.h"
#include "core/sites/ytdlp_json.h"

namespace larkspool {

namespace {

void keep_answer(const std::filesystem::path& info_file, const std::string& output) {
  write_file_atomic(info_file, output, ".new");
}

// Kick's failure over yt-dlp's: Kick's own message, then yt-dlp's whole chain.
Error kick_over_ytdlp(const Error& kick, Error ytdlp) { return std::move(ytdlp).context(kick.chain().front()); }

}  // namespace

bool is_kick_domain_url(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  if (!link.starts_with(scheme)) return false;
  std::string_view authority = link.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("#/?"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority.substr(0, authority.find(':'));
  // The leading dot keeps out "notkick.com" while "stream.kick.com" passes.
  return host == kKickDomain || host.ends_with("." + std::string(kKickDomain));
}

VodInfo lookup_link(const YtDlpTool& tool, std::string_view link, const std::filesystem::path& info_file,
                    const CancelFlag& cancel, const HttpClient& http, const Clock& clock) {
  std::optional<Error> ytdlp_error;
  std::optional<YtDlpJson> answer;
  VodInfo info;
  try {
    answer = run_ytdlp_json(ytdlp_site_args(tool), link, cancel, clock);
    info = read_ytdlp_info(answer->value);
  } catch (const std::exception& e) {
    // A cancel must not start the Kick request, and for other sites yt-dlp's failure is final.
    if (!parse_kick_vod_link(link) || is_canceled(e)) throw;
    ytdlp_error = as_error(e);
  }
  if (!ytdlp_error) {
    keep_answer(info_file, answer->output);
    return info;
  }

  KickVod kick = [&] {
    try {
      return read_kick_vod(link, cancel, http, clock);
    } catch (const std::exception& e) {
      if (is_canceled(e)) throw;  // a cancel stays a cancel, whatever yt-dlp said before
      throw kick_over_ytdlp(as_error(e), std::move(*ytdlp_error));
    }
  }();
  std::string approved = check_web_link(kick.playback_url, [&](const std::string& host) { return http.resolve(host); });
  // Tested on the address check_web_link returned, the same one yt-dlp is given next, so what was
  // approved is what is fetched.
  if (!is_kick_domain_url(approved)) throw Error(std::string(sites_texts::kick_stream_elsewhere));
  keep_answer(info_file, run_ytdlp_json(ytdlp_common_args(tool), approved, cancel, clock).output);
  // The details come from Kick's answer; yt-dlp's second answer only fills the info file.
  return kick.info;
}

}  // namespace larkspool
