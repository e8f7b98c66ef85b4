// The receiver check's rules over the bytes and files they read: WM_CLASS and _NET_WM_PID as
// GDK hands them back, the hold rule over a memory map and the desktop's name, and display
// names from real .desktop files in temp folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "dragndrop-source/receiver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace larkspool::dragndrop {
namespace {
namespace fs = std::filesystem;
using larkspool::testing::ScopedEnv;
using std::string_literals::operator""s;

TEST(ReceiverBytes, WmClassIsThePartAfterTheFirstZero) {
  struct Case {
    std::string bytes;
    std::optional<std::string> cls;
  } cases[] = {
      {"dolphin\0dolphin\0"s, "dolphin"},
      {"gimp\0Gimp-2.10"s, "Gimp-2.10"},  // no final zero: to the end
      {"a\0b\0c\0"s, "b"},
      {"nozero"s, std::nullopt},
      {"instance\0"s, std::nullopt},    // the first zero is the last byte
      {"instance\0\0"s, std::nullopt},  // an empty class
      {""s, std::nullopt},
      {"i\0\xff\xfeX\0"s, "\xEF\xBF\xBD\xEF\xBF\xBDX"},
  };
  for (const Case& c : cases) EXPECT_EQ(wm_class_from_bytes(c.bytes), c.cls) << c.bytes;
}

std::string native(uint64_t v, size_t size) {
  std::string out(size, '\0');
  std::memcpy(out.data(), &v, std::min(size, sizeof v));
  return out;
}

TEST(ReceiverBytes, PidReadsGdksNativeLongs) {
  EXPECT_EQ(pid_from_bytes(native(4242, 8)), 4242u);  // what GDK gives on x86_64
  EXPECT_EQ(pid_from_bytes(native(77, 4)), 77u);
  EXPECT_EQ(pid_from_bytes(native(77, 3)), std::nullopt);
  EXPECT_EQ(pid_from_bytes(native(uint64_t(1) << 32, 8)), std::nullopt);
  EXPECT_EQ(pid_from_bytes(native(UINT32_MAX, 8)), UINT32_MAX);
}

TEST(HoldRule, QtNeverWaitsGtk4AlwaysOthersOnlyAfterTheDrop) {
  struct Case {
    std::optional<std::string> maps;
    bool dropped, hold;
  } cases[] = {
      {std::nullopt, false, true},  // unreadable: hold
      {"7f00-7f10 r-xp 0 08:01 9 /usr/lib/x86_64-linux-gnu/libQt5Core.so.5\n", true, false},
      {"/usr/lib/libgtk-4.so.1\n", false, true},
      {"/usr/lib/libgtk-4.so.1\n/usr/lib/libQt6Gui.so.6\n", true, false},  // Qt wins
      {"/usr/lib/libgtk-3.so.0\n", false, false},
      {"/usr/lib/libgtk-3.so.0\n", true, true},
      {"/opt/qtlibQt/x\n", true, true},  // no slash right before it
  };
  for (const Case& c : cases) EXPECT_EQ(hold_for_maps(c.maps, c.dropped), c.hold) << c.maps.value_or("none");
}

TEST(HoldRule, WithoutAWindowOnlyKdeDesktopsDoNotWait) {
  struct Case {
    std::optional<std::string> desktop;
    bool hold;
  } cases[] = {
      {"KDE", false}, {"ubuntu:GNOME", true}, {std::nullopt, true}, {"GNOME:kde", false}, {"KDEx", true},
      {"", true},     {":KDE:", false},       {"\xff:KDE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(hold_for_desktop(c.desktop), c.hold) << c.desktop.value_or("unset");
}

TEST(DesktopEntries, OnlyTheEntryGroupsUntranslatedKeysCount) {
  DesktopEntry e = parse_desktop_entry(
      "[Desktop Entry]\r\nName[de]=Delfin\r\n  Name =Nope\r\nName=  Dolphin  \r\n[Desktop Action new]\nName=New "
      "Window\nStartupWMClass=wrong\n\n[Desktop Entry]\nStartupWMClass=dolphin\n");
  EXPECT_EQ(e.name, "Dolphin");
  EXPECT_EQ(e.window_class, "dolphin");
  EXPECT_EQ(parse_desktop_entry("[Desktop Entry]\nName[fr]=Gimp\n").name, std::nullopt);
  EXPECT_EQ(parse_desktop_entry("Name=Outside\n[Desktop Entry]\n").name, std::nullopt);
}

class ReceiverNames : public ::testing::Test {
protected:
  larkspool::testing::TempDir home, system;
  void entry(const fs::path& base, const std::string& file, const std::string& text) {
    fs::create_directories(base / "applications");
    larkspool::write_file_atomic(base / "applications" / file, text);
  }
  std::string name(std::string_view cls) { return receiver_name_in(cls, {home.path(), system.path()}); }
};

TEST_F(ReceiverNames, ATableOfReceiversNamedFromTheirEntries) {
  entry(system.path(), "org.kde.dolphin.desktop", "[Desktop Entry]\nName=Dolphin\n");
  entry(system.path(), "editor.desktop", "[Desktop Entry]\nName=The Editor\nStartupWMClass=resolve\n");
  entry(home.path(), "resolve.desktop", "[Desktop Entry]\nName=Resolve at home\n");
  entry(system.path(), "gimp.desktop", "[Desktop Entry]\nName[de]=Gimp\n");  // no name: skipped
  entry(system.path(), "Shotcut.DESKTOP", "[Desktop Entry]\nName=Wrong case\nStartupWMClass=shotcut\n");
  entry(system.path(), ".desktop", "[Desktop Entry]\nName=Only a dot\nStartupWMClass=dot\n");
  entry(home.path(), "kdenlive.desktop", "[Desktop Entry]\nName=Kdenlive\nStartupWMClass=KdenLive\n");
  struct Case {
    std::string cls, name;
  } cases[] = {
      {"dolphin", "Dolphin"},            // the stem ends in ".dolphin"
      {"Dolphin", "Dolphin"},            // case ignored
      {"resolve", "The Editor"},         // a window class beats an earlier stem match
      {"kdenlive", "Kdenlive"},          // the window class, case ignored
      {"gimp", "gimp"},                  // the entry has no name of its own
      {"Gimp-2.10", "Gimp-2.10"},        // no entry, one dot
      {"org.example.Editor", "Editor"},  // no entry, two dots
      {"shotcut", "shotcut"},            // not a .desktop file
      {"dot", "dot"},
  };
  for (const Case& c : cases) EXPECT_EQ(name(c.cls), c.name) << c.cls;
}

TEST_F(ReceiverNames, TheDataHomeComesFirstAndAnEmptyDataDirsSearchesNothingElse) {
  entry(home.path(), "org.kde.dolphin.desktop", "[Desktop Entry]\nName=Home Dolphin\n");
  entry(system.path(), "dolphin.desktop", "[Desktop Entry]\nName=System Dolphin\n");
  EXPECT_EQ(name("dolphin"), "Home Dolphin");
  {
    ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    ScopedEnv dirs("XDG_DATA_DIRS", ":" + system.path().string() + "::");
    EXPECT_EQ(application_folders(), (std::vector<fs::path>{home.path(), system.path()}));
    EXPECT_EQ(receiver_name_from_desktop_files("dolphin"), "Home Dolphin");
  }
  {
    ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnv h("HOME", "/home/al");
    ScopedEnv dirs("XDG_DATA_DIRS", "");
    EXPECT_EQ(application_folders(), (std::vector<fs::path>{"/home/al/.local/share"}));
  }
  {
    ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnv h("HOME", std::nullopt);
    ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
    EXPECT_EQ(application_folders(), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
  }
}

}  // namespace
}  // namespace larkspool::dragndrop
