// The package kind: the marker under the installed program's prefix, else the AppImage runtime's word.
#include "shell/package_kind.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace larkspool::shell {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<PackageKind, std::string_view>, 5> names{{
    {PackageKind::Deb, "deb"},
    {PackageKind::Rpm, "rpm"},
    {PackageKind::AppImage, "appimage"},
    {PackageKind::Msi, "msi"},
    {PackageKind::Nsis, "nsis"},
}};

// A marker names one short word; a longer file is no marker.
constexpr size_t marker_limit = 64;

PackageKind marker_kind(const fs::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return PackageKind::None;
  std::string text(marker_limit + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad() || size_t(in.gcount()) > marker_limit) return PackageKind::None;
  text.resize(size_t(in.gcount()));
  std::string_view word = trim_ascii_space(text);
  for (auto [kind, name] : names)
    if (word == name) return kind;
  return PackageKind::None;
}

}  // namespace

fs::path package_marker(const fs::path& program_folder) {
  return (program_folder / LARKSPOOL_PACKAGE_MARKER_FROM_PROGRAM).lexically_normal();
}

PackageKind package_kind(const fs::path& program_folder) {
  if (PackageKind kind = marker_kind(package_marker(program_folder)); kind != PackageKind::None) return kind;
  const char* image = std::getenv("APPIMAGE");
  return image && *image ? PackageKind::AppImage : PackageKind::None;
}

}  // namespace larkspool::shell
