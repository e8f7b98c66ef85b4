#pragma once
// Texts of the tool installation that the user sees, word for word.
#include <string_view>

namespace larkspool::install_texts {

inline constexpr std::string_view ytdlp_unchecked =
    "The video downloader couldn't be checked, so it wasn't installed. Try again later.";

// Refusals of a minisign signature check.
inline constexpr std::string_view signed_by_other_key = "The download is signed by another key.";
inline constexpr std::string_view signature_mismatch = "The download doesn't match its signature.";
inline constexpr std::string_view trusted_comment_mismatch =
    "The signature's trusted comment doesn't match its signature.";
inline constexpr std::string_view legacy_signature_too_large =
    "The download is too large for its old kind of signature.";

}  // namespace larkspool::install_texts
