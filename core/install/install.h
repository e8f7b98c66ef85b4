#pragma once
// Putting downloaded tools in place. What comes from a download is trusted only as far as it
// was checked: yt-dlp through its signed checksum list (core/install/ytdlp_verify.h), updates
// of the program through their minisign signature (core/install/minisign.h; the update's
// steps are update_manifest.h and update_install.h), the others
// through digests the callers hold. Unpacking takes exactly one wanted member out of
// an archive and nothing else: entries with absolute names or ".." components are passed
// over, and damage the archive reader notices (a CRC warning included) fails the unpack.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/cancel.h"

namespace larkspool {

enum class ArchiveKind {
  zip = 0,
  tar_xz = 1,
};

// Sets the downloaded file's permissions to 0755 and renames it over the tool.
void install_file(const std::filesystem::path& downloaded, const std::filesystem::path& tool);

// Copies the archive's first entry that is `member` into `output` (permissions 0666 less the
// umask). Fails "{tool} wasn't where expected in its download" when none is; a tar and xz
// unpack stops with Canceled once `cancel` is up.
void unpack_download(std::string_view tool, std::string_view member, ArchiveKind kind,
                     const std::filesystem::path& archive, const std::filesystem::path& output,
                     const CancelFlag& cancel);

// Whether the archive entry `entry` is `member`: "deno" is the entry deno only; "/bin/ffmpeg"
// is bin/ffmpeg or any path ending in /bin/ffmpeg. A "\" in the entry counts as "/".
bool member_matches(std::string_view entry, std::string_view member);

// Entry names an unpack considers at all: no NUL, not absolute, no ".." component.
bool is_safe_entry_name(std::string_view entry);

}  // namespace larkspool
