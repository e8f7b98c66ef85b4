#pragma once
// yt-dlp explains a failure in its own terms; the classifier here turns that into the one
// sentence the user sees, so every yt-dlp run words its failures the same way.
#include <exception>
#include <string>
#include <string_view>

namespace larkspool {

// The user's sentence for yt-dlp's error output. Logs "yt-dlp: " and the last ten lines of
// the text on standard error. Never fails. Links lose their user:password part in both.
std::string classify_ytdlp_error(std::string_view text);

// The error, or one in its chain, is exactly the site-refusal sentence.
bool is_site_refusal(const std::exception& e);

}  // namespace larkspool
