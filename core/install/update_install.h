#pragma once
// The steps of installing an update of the program itself, in the order they run:
// downloading the package, checking it, and putting it in place. What they guarantee:
//   - A download holds at most kUpdatePackageLimit bytes and fails clearly when it stalls;
//     a failed one leaves no file behind.
//   - Nothing is installed or replaced before check_update_package has passed: the
//     signature by the built-in key over the whole file, and the signed version newer than
//     the running one.
//   - A .deb goes to the system's package manager through pkexec, by absolute paths only; its
//     failure is said with the exit status and the manager's last words.
//   - An AppImage is replaced in place: the new file is written beside the old one, synced
//     with the old one's mode, and renamed over it, then the folder is synced. Until that
//     rename the old file is untouched, so a failure at any step leaves it running.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/install/minisign.h"
#include "core/net/http.h"
#include "core/process/spawn.h"
#include "core/semver.h"

namespace larkspool {

struct UpdateProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(size_t chunk_length)> chunk;
  std::function<void()> finished;
};

// Downloads `url` into the new file `file`. Throws update_too_large past the limit and
// update_download_failed for any other failure (Canceled as it is).
void download_update(const HttpClient& client, const std::string& url, const std::filesystem::path& file,
                     const UpdateProgress& progress, const CancelFlag& cancel, const Clock& clock);

// The package's signature (the manifest's field, update_signature_text) verifies with `key`
// and names a version newer than `running`; otherwise throws the refusal's sentence.
void check_update_package(const std::filesystem::path& file, std::string_view signature_field,
                          const MinisignPublicKey& key, const SemVer& running);

// The programs a .deb is installed with; apt-get is preferred, dpkg when it is absent.
struct DebTools {
  std::filesystem::path pkexec;
  std::optional<std::filesystem::path> apt_get, dpkg;
};
// Looked up on PATH (core/process/tools.h); throws update_needs_pkexec or
// update_needs_package_tool when something is missing.
DebTools find_deb_tools();

// `pkexec {apt-get} install --reinstall -y {deb}`, or `pkexec {dpkg} -i {deb}`; `deb` made
// absolute, so apt-get reads it as a file and not as a package name.
Command deb_install_command(const std::filesystem::path& deb, const DebTools& tools);

// Runs the install and waits for it (the password prompt included); throws
// update_not_authorized when pkexec was refused, update_install_failed(_saying) otherwise.
void install_deb(const std::filesystem::path& deb, const DebTools& tools, const Clock& clock = *system_clock());

// Puts `replacement` in place of the AppImage at `image`. `before_rename` runs once the new
// file is whole beside the old one (tests look at both there). Throws update_replace_failed.
void replace_appimage(const std::filesystem::path& image, const std::filesystem::path& replacement,
                      const std::function<void(const std::filesystem::path& temp)>& before_rename = {});

}  // namespace larkspool
