#pragma once
// One yt-dlp run for a link's metadata ("-J"): the child is in the process registry for the
// whole run, a cancel stops it within 100 ms, and its answer is held whole in memory up to a
// cap, so a child that prints without end cannot use up the memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/process/spawn.h"

namespace larkspool {

// yt-dlp's standard output, parsed and as printed.
struct YtDlpJson {
  Json value;
  std::string output;
};

// More than this on standard output fails the run: "yt-dlp's answer is larger than expected".
constexpr size_t ytdlp_json_cap = 32 << 20;

// `command` comes from ytdlp_common_args or ytdlp_site_args. Errors: "run yt-dlp" over the
// start failure; Canceled; the classifier's sentence alone when yt-dlp fails; "parse yt-dlp
// output" over the parser's error.
YtDlpJson run_ytdlp_json(Command command, std::string_view link, const CancelFlag& cancel,
                         const Clock& clock = *system_clock(), size_t cap = ytdlp_json_cap);

}  // namespace larkspool
