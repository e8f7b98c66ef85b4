#pragma once
// The update manifest, latest.json, as the maker's release host serves it, and the version
// rules of an update. What it guarantees:
//   - A manifest is read strictly: a "version" that is a semantic version, optional "notes"
//     and "pub_date", and "platforms", each a "url" and an optional "signature"; anything else
//     of the wrong shape is refused with update_manifest_unreadable.
//   - An update is offered only when its version is newer than the running one (semver
//     precedence, core/semver.h); then the manifest must have an entry for this installation.
//   - The version that counts for installing is the one the package's signature names in its
//     trusted comment ("version:{v}"), since only that is signed: a manifest that points at an
//     older signed package cannot roll the program back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/semver.h"

namespace larkspool {

inline constexpr size_t kUpdateManifestLimit = size_t(1) << 20;
inline constexpr uint64_t kUpdatePackageLimit = uint64_t(1) << 30;

struct UpdatePlatform {
  std::string url;
  std::string signature;  // base64 of the .minisig file; empty when the manifest has none
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes, pub_date;
  std::map<std::string, UpdatePlatform, std::less<>> platforms;
};

// Throws Error(update_manifest_unreadable) naming what is wrong.
UpdateManifest parse_update_manifest(std::string_view text);

// What a check found for this installation.
struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes, date;
  std::string url, signature;
};

// None when the manifest's version is not newer than `running`; otherwise the entry for
// `platform`, or Error(update_not_for_this_install) when it has none.
std::optional<UpdateOffer> update_offer(const UpdateManifest& manifest, std::string_view platform,
                                        const SemVer& running);

// The .minisig text a manifest's signature field holds. Throws update_unsigned when it is
// empty and update_signature_unreadable when it is not base64.
std::string update_signature_text(std::string_view field);

// The version a trusted comment names: the value of its "version:" field (fields separated
// by tabs or spaces); none when it names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// The trusted comment a release is signed with, minisign's own fields and the version.
std::string update_trusted_comment(int64_t timestamp, std::string_view file_name, std::string_view version);

// Throws update_version_unsigned or update_not_newer unless the trusted comment names a
// version newer than `running`.
void check_signed_version(std::string_view trusted_comment, const SemVer& running);

}  // namespace larkspool
