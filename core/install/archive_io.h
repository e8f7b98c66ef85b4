#pragma once
// What the unpackers share of libarchive: the reader's error as ours, and one entry's bytes
// copied out through a fixed buffer.
#include <archive.h>

#include <filesystem>
#include <memory>

#include "core/error.h"

namespace larkspool {

inline constexpr size_t kReadSize = 8192;

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

Error archive_error(archive* a);

// The current entry's bytes into `output`, opened for writing with `open_flags` added
// (O_TRUNC, or O_EXCL for a file that must be new) at 0666 before the umask. Any warning of
// the reader (a bad CRC) fails it as well: the bytes are not what the archive holds.
void copy_entry(archive* a, const std::filesystem::path& output, int open_flags);

}  // namespace larkspool
