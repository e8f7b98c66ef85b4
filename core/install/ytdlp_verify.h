#pragma once
// yt-dlp is installed only as the build its publisher's signed checksum list names: the
// list's detached OpenPGP signature is checked (with librnp) before a line of it is read.
#include <string>
#include <string_view>

#include "core/install/ytdlp_key.h"

namespace larkspool {

// The expected SHA-256 (lower-case hex) of `file_name` in the checksum list, once the list's
// signature (binary packets) verifies with `public_key` (an armoured OpenPGP key).
std::string install_ytdlp_verified(std::string_view checksum_list, std::string_view signature,
                                   std::string_view file_name, std::string_view public_key = kYtDlpSigningKey);

}  // namespace larkspool
