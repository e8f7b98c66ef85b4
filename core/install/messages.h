/*
 * Supplies the sentences as compile-time views of string literals, so a view stays valid for the
 * whole run. The signature checks in minisign_verify.cpp throw four of them as Error. Texts
 * holding "{}" are templates and have to be filled before they are shown; the others are complete
 * as they stand.
 */
#pragma once
// Texts of the tool installation that the user sees, word for word.
#include <string_view>

namespace larkspool::install_texts {

inline constexpr std::string_view ytdlp_unchecked =
    "The video downloader couldn't be checked, so it wasn't installed. Try again later.";

// Refusals of a minisign signature check.
inline constexpr std::string_view signed_by_other_key = "The download is signed by another key.";
// Thrown when the file's own signature fails, before the trusted comment is looked at.
inline constexpr std::string_view signature_mismatch = "The download doesn't match its signature.";
// Thrown only once the file's signature has verified, so here the file matches and just the
// comment or its global signature doesn't.
inline constexpr std::string_view trusted_comment_mismatch =
    "The signature's trusted comment doesn't match its signature.";
// Only the path-based check throws this: a legacy file of exactly 67108864 bytes (64 << 20) still
// passes the limit, one byte more is refused.
inline constexpr std::string_view legacy_signature_too_large =
    "The download is too large for its old kind of signature.";

// Refusals of an update of the program itself. "{}" marks where `fill_text` puts a value.
inline constexpr std::string_view update_manifest_unreadable =
    "The update information couldn't be read ({}).";  // {} what is wrong with it
inline constexpr std::string_view update_not_for_this_install = "There's no update for this kind of installation.";
inline constexpr std::string_view update_unsigned = "The update has no signature, so it wasn't installed.";
inline constexpr std::string_view update_signature_unreadable =
    "The update's signature couldn't be read, so it wasn't installed.";
inline constexpr std::string_view update_version_unsigned =
    "The update's signature doesn't name its version, so it wasn't installed.";
inline constexpr std::string_view update_not_newer =
    "The update isn't newer than the running version, so it wasn't installed.";
inline constexpr std::string_view update_too_large = "The update is larger than expected, so it wasn't installed.";
inline constexpr std::string_view update_download_failed = "The update couldn't be downloaded ({}).";  // {} why
inline constexpr std::string_view update_needs_pkexec = "Installing the update needs pkexec, which isn't installed.";
inline constexpr std::string_view update_needs_package_tool =
    "Installing the update needs apt-get or dpkg, and neither is installed.";
inline constexpr std::string_view update_not_authorized =
    "The update wasn't installed because installing it wasn't authorized.";
inline constexpr std::string_view update_install_failed =
    "The package manager couldn't install the update (exit status {}).";  // {} the status
// Both marks look the same, so only their order tells the status from the words after it.
inline constexpr std::string_view update_install_failed_saying =
    "The package manager couldn't install the update (exit status {}): {}";  // status, its last words
inline constexpr std::string_view update_replace_failed = "The AppImage couldn't be replaced ({}).";  // {} why

}  // namespace larkspool::install_texts
