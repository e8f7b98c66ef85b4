#pragma once
// Which kind of package the program was installed from: the program may update itself only
// when a package put it there, since only then is it known how to replace it. What it
// guarantees:
//   - The marker file a package installs (package_marker(), found from the program's folder)
//     names the kind; only its whole text, trimmed of ASCII white space, equal to a kind's
//     name counts. No marker, an unreadable one or any other text is no package.
//   - Without a marker, a non-empty APPIMAGE variable (set by AppImage runtimes to the image's
//     path) is an AppImage.
//   - It is looked at afresh on every ask; a build folder holds no marker.
#include <filesystem>

namespace larkspool::shell {

// A marker holds the kind's name: "deb", "rpm", "appimage", "msi" or "nsis".
enum class PackageKind { None, Deb, Rpm, AppImage, Msi, Nsis };

// Where a package puts its marker, for a program lying in `program_folder`.
std::filesystem::path package_marker(const std::filesystem::path& program_folder);

// The kind of package of a program lying in `program_folder`.
PackageKind package_kind(const std::filesystem::path& program_folder);

}  // namespace larkspool::shell
