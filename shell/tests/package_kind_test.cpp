// The package kind from the marker a package installs, read strictly, and from an AppImage's
// runtime.
#include <gtest/gtest.h>

#include <optional>

#include "core/files.h"
#include "shell/app.h"
#include "shell/package_kind.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using larkspool::shell::PackageKind;

// Besides the accepted names, the table fixes which source wins: a valid marker beats APPIMAGE
// ("msi" stays Msi), while a marker with unknown text gives way to it. Names are matched by case,
// so "Deb" is no package, and "none" is not a way to name one.
TEST(PackageKind, OnlyAMarkerNamingAKindOrAnAppImageIsAPackage) {
  struct Case {
    std::optional<std::string> marker;  // none: no marker file
    std::optional<std::string> appimage;
    PackageKind kind;
  } cases[] = {
      {std::nullopt, std::nullopt, PackageKind::None},
      {"deb\n", std::nullopt, PackageKind::Deb},
      {" \trpm\r\n", std::nullopt, PackageKind::Rpm},
      {"nsis", std::nullopt, PackageKind::Nsis},
      {"msi", "/opt/Larkspool.AppImage", PackageKind::Msi},
      {"Deb", std::nullopt, PackageKind::None},
      {"deb rpm", std::nullopt, PackageKind::None},
      {"none", std::nullopt, PackageKind::None},
      {"", std::nullopt, PackageKind::None},
      {"deb" + std::string(100, ' '), std::nullopt, PackageKind::None},
      {std::nullopt, "/opt/Larkspool.AppImage", PackageKind::AppImage},
      {"unknown", "/opt/Larkspool.AppImage", PackageKind::AppImage},
      {std::nullopt, "", PackageKind::None},
  };
  for (const auto& c : cases) {
    larkspool::testing::TempDir dir;
    // Two levels deep because the marker is found relative to the folder above "lib"; this way it
    // falls inside the temporary folder, under share/larkspool, and cases cannot see one another's
    // markers.
    const fs::path program = dir / "lib" / "larkspool";
    fs::create_directories(program);
    const fs::path marker = larkspool::shell::package_marker(program);
    if (c.marker) {
      fs::create_directories(marker.parent_path());
      larkspool::write_file_atomic(marker, *c.marker);
    }
    // Set for every case, also when it has no value, so that the outcome does not depend on the
    // environment the tests run in.
    larkspool::testing::ScopedEnv image("APPIMAGE", c.appimage);
    EXPECT_EQ(larkspool::shell::package_kind(program), c.kind)
        << c.marker.value_or("(no marker)") << " / " << c.appimage.value_or("(no APPIMAGE)");
  }
}

TEST(PackageKind, TheMarkerLiesUnderThePrefixAndAFolderIsNoMarker) {
  EXPECT_EQ(larkspool::shell::package_marker("/usr/lib/larkspool"), "/usr/share/larkspool/package-kind");
  larkspool::testing::TempDir dir;
  // Creates a folder at the marker's own path, not just its parent: something exists there but
  // cannot be read as text, and the answer must be None, not an error.
  fs::create_directories(larkspool::shell::package_marker(dir / "lib" / "larkspool"));
  larkspool::testing::ScopedEnv image("APPIMAGE", std::nullopt);
  EXPECT_EQ(larkspool::shell::package_kind(dir / "lib" / "larkspool"), PackageKind::None);
}

TEST(PackageKind, TheTestBuildsProgramFolderStandsInForTheExecutables) {
  larkspool::testing::TempDir dir;
  const fs::path program = dir / "lib" / "larkspool";
  fs::create_directories(program);
  fs::create_directories(larkspool::shell::package_marker(program).parent_path());
  larkspool::write_file_atomic(larkspool::shell::package_marker(program), "deb\n");
  larkspool::testing::ScopedEnv image("APPIMAGE", std::nullopt);
  // One app handle is asked twice with only the variable changed between, so the second answer
  // also shows that the first was not remembered.
  larkspool::shell::Context c;
  c.identifier = "app.test";
  const larkspool::shell::AppHandle app = larkspool::shell::Builder().build(std::move(c));
  {
    larkspool::testing::ScopedEnv folder("LARKSPOOL_TEST_PROGRAM_FOLDER", std::nullopt);
    EXPECT_EQ(app.package_kind(), PackageKind::None);  // the test binary's folder has no marker
  }
  larkspool::testing::ScopedEnv folder("LARKSPOOL_TEST_PROGRAM_FOLDER", program.string());
  EXPECT_EQ(app.package_kind(), PackageKind::Deb);
}

}  // namespace
