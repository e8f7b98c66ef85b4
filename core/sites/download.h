#pragma once
// Every download of a VOD's media through yt-dlp: the whole video, a time range, or the audio.
// What the runner guarantees:
// - yt-dlp never gets the link, only the link-details file an earlier lookup wrote;
// - every format it is given carries the protocol filter, and yt-dlp's ffmpeg reads its
//   inputs under the input guards;
// - the child is registered for its whole run, and a cancel kills its group within 100 ms;
// - a site refusal leads to one fresh lookup and one more run, never more;
// - the lines it keeps for the error message are capped.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/net/http.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/sites/kept_lines.h"

namespace larkspool {

// The audio alone, in audio_only_format; nothing merged, no ffmpeg named.
struct AudioOnly {};
// A whole file by `selector` (already filtered), merged or remuxed into MP4.
struct Format {
  std::string selector;
  std::filesystem::path ffmpeg;
};
// The range [start, end) in seconds, through yt-dlp's ffmpeg downloader.
struct Sections {
  double start = 0, end = 0;
  std::string selector;
  std::filesystem::path ffmpeg;
  bool matroska = false;  // "-f matroska"
  bool no_video = false;  // "-vn"
};
using DownloadKind = std::variant<AudioOnly, Format, Sections>;

using DownloadProgress = std::function<void(double fraction)>;

struct YtDlpDownload {
  YtDlpTool tool;
  std::string link;                   // only for the fresh lookup after a refusal
  std::filesystem::path info_file;    // the link-details file yt-dlp loads
  std::filesystem::path output_base;  // folder and stem; yt-dlp adds the extension
  DownloadKind kind;
};

// The lines of a run kept for the error message, at most this many bytes (the latest).
constexpr size_t download_lines_cap = kept_lines_cap;

// The produced file. Errors: "start yt-dlp" over the start failure; Canceled; the classifier's
// sentence for a failed run; "yt-dlp finished without producing a file".
std::filesystem::path ytdlp_download(const YtDlpDownload& request, const CancelFlag& cancel,
                                     const DownloadProgress& progress, const HttpClient& http = shared_http_client(),
                                     const Clock& clock = *system_clock());

// The whole command of one run.
Command ytdlp_download_command(const YtDlpDownload& request);

// None, or "--downloader-args" and "ffmpeg_o:" with "-ss 0", "-f matroska", "-vn" as asked.
std::vector<std::string> ytdlp_ffmpeg_output_args(bool seek_zero, bool matroska, bool no_video);
// "ffmpeg_i:" with the input guards for yt-dlp's post-processing ffmpeg.
std::string ytdlp_input_guard_args();

// The fraction of a "[larkspool] " progress line's text: downloaded, total, estimate,
// fragment index, fragment count ("NA" for what yt-dlp does not know).
std::optional<double> read_progress_line(std::string_view text);

}  // namespace larkspool
