#pragma once
// Texts of the setup, the yt-dlp update and the GPU add-on, word for word. "{}" marks a value.
// "SHA‑256" carries the non-breaking hyphen U+2011 and "·" is U+00B7.
#include <string_view>

namespace larkspool::setup_texts {

inline constexpr std::string_view damaged =
    "A download was damaged or changed on the way, so Larkspool threw it away. Try again.";
inline constexpr std::string_view damaged_log = "{}: got {} bytes, sha256 {}";  // url, bytes, digest
inline constexpr std::string_view no_checksum_entry = "yt-dlp's checksum list has no entry for {}";
inline constexpr std::string_view deno_not_installed = "Deno wasn't installed: {}";

inline constexpr std::string_view checking_signature = "Checking yt-dlp's release signature";
inline constexpr std::string_view downloading_ytdlp = "Downloading yt-dlp";
inline constexpr std::string_view ytdlp_verified = "yt-dlp matches its signed SHA\u2011256 \u00b7 installing";
inline constexpr std::string_view downloading = "Downloading {}";                                     // title
inline constexpr std::string_view downloading_model_file = "Downloading {} \u00b7 {}";                // title, file
inline constexpr std::string_view archive_verified = "{} matches its SHA\u2011256 \u00b7 unpacking";  // title
inline constexpr std::string_view file_verified = "{} matches its SHA\u2011256";                      // file
inline constexpr std::string_view every_file_verified = "Every file matches its SHA\u2011256";

inline constexpr std::string_view ytdlp_updated = "Updated yt-dlp to {} \u00b7 signature and SHA\u2011256 checked";
inline constexpr std::string_view ytdlp_current = "yt-dlp {} is up to date \u00b7 signature and SHA\u2011256 checked";
inline constexpr std::string_view ytdlp_not_newer =
    "The published yt-dlp is older than the one installed, so it wasn't installed.";
inline constexpr std::string_view run_ytdlp_version = "run yt-dlp --version";

}  // namespace larkspool::setup_texts
