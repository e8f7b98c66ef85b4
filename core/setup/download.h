#pragma once
// One verified download: streamed into a temporary file while it is hashed, renamed to its
// final name only when it has exactly the expected digest (and size, when one is given).
// Reading stops once more than the expected size arrived. After any failure the temporary
// file is gone, and when the cancel flag is up the failure is Canceled.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/cancel.h"
#include "core/files.h"
#include "core/setup/manifest.h"

namespace larkspool {

struct VerifiedDownload {
  std::string url;
  std::filesystem::path temp, target;
  std::string sha256;
  std::optional<uint64_t> size;
  // Without a size: reading stops past this many bytes and the download counts as damaged.
  uint64_t cap = uint64_t(512) << 20;
};

// `progress` gets the byte count after every read, the final empty one included.
void download_verified(const SetupEnv& env, const VerifiedDownload& d, const CancelFlag& cancel,
                       const std::function<void(uint64_t)>& progress);

// The temporary name of a final path: its last extension replaced, or one added.
std::filesystem::path with_extension(std::filesystem::path p, std::string_view ext);

// Folders with parents at 0777 before the umask; an OS error on failure.
void make_folder(const std::filesystem::path& p);

}  // namespace larkspool
