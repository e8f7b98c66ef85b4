#pragma once
// Names for what leaves the library, and the one rule for titles the user types. A name made
// here is one safe file name on any system a file may be copied to: no separators or other
// reserved characters, no control characters (nor bidirectional ones, which could show it
// reversed), no device name, at most 100 bytes.
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

inline constexpr size_t safe_name_max_bytes = 100;
inline constexpr size_t title_max_chars = 200;

// The title as one file name; "Clip" when nothing usable is left.
std::string safe_file_name(std::string_view title);

// "{YYYY-MM-DD} {safe title} {start}-{end}.{ext}", times as 01h02m03.457s; the date part only
// for a date of exactly that shape. The extension follows the container encode_args chooses:
// QuickTime-family codecs (DNxHR, ProRes) give mov, or wav for sound only; the others mp4,
// or m4a for sound only.
std::string clip_file_name(std::optional<std::string_view> date, std::string_view title, bool sound_only, double start,
                           double end, bool quicktime);

// A typed clip, edit or mark title: white space gone at both ends, at most 200 characters;
// none when nothing is left.
std::optional<std::string> clean_title(std::string_view text);

}  // namespace larkspool
