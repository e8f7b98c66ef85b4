/*
 * Checks start-up and the setting aside of a library that won't open, mostly on real files in a
 * temporary folder of the test's own. The set-aside tests build a problem record, run the move,
 * catch its message where it must fail, and then look at the disk for what moved, stayed or came
 * back. Dates, the clock and, where a move has to be refused, the rename function are passed in,
 * so the results don't hang on the day, on real waiting or on the file system's permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

#include "apps/desktop/commands/library/library_problem.h"
#include "apps/desktop/start/start.h"
#include "apps/desktop/tests/fixtures.h"
#include "core/files.h"
#include "core/paths/models.h"
#include "tests/support/temp_dir.h"

using namespace larkspool::desktop;
using larkspool::desktop::testing::utc_day;
using larkspool::testing::TempDir;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The record of a library that failed to open. The problem and the folders are what give
// move_library_aside something to do: a record that has only library_file is refused as a library
// that opened.
LibraryProblem broken(const fs::path& data, const fs::path& storage) {
  LibraryProblem p;
  p.library_file = data / "library.sqlite";
  p.problem = "open the library at ~/x: file is not a database";
  p.folders = larkspool::LibraryFolders{data, storage, std::nullopt};
  return p;
}

// The message of a set-aside on 2026-12-14 that must fail.
std::string aside_failure(const LibraryProblem& p, const RenameFn& rename = {}) {
  try {
    // An empty rename stands for the real one, so a failure without a hook carries the system's
    // own error text.
    move_library_aside(p, utc_day(2026, 12, 14), rename);
  } catch (const larkspool::Error& e) {
    return e.message();
  }
  // ADD_FAILURE marks the test as failed and goes on, which a function returning a string needs;
  // the fatal macros work only in functions returning void.
  ADD_FAILURE() << "the set-aside went through";
  return "";
}

}  // namespace

TEST(KeptChoices, MissingFileGivesNoneSilently) {
  TempDir t;
  std::ostringstream log;
  // A missing file is an ordinary start and prints nothing, unlike a file that is there and can't
  // be used.
  EXPECT_TRUE(read_kept_choices(t / "choices.json", log).empty());
  EXPECT_EQ(log.str(), "");
}

TEST(KeptChoices, ArrayAndBrokenTextArePrinted) {
  TempDir t;
  std::ostringstream log;
  write(t / "choices.json", "[1, 2]");
  EXPECT_TRUE(read_kept_choices(t / "choices.json", log).empty());
  EXPECT_EQ(log.str(), (t / "choices.json").string() + ": not an object of choices, starting without\n");
  log.str("");
  write(t / "choices.json", "{\"a\": ");
  EXPECT_TRUE(read_kept_choices(t / "choices.json", log).empty());
  std::string line = log.str();
  std::string head = (t / "choices.json").string() + ": unreadable, starting without: ";
  // rfind from position 0 finds a prefix only. The parser's own words after it aren't pinned down,
  // just that there are some: the line must be longer than the head and its newline.
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_GT(line.size(), head.size() + 1);
  EXPECT_EQ(line.back(), '\n');
}

TEST(KeptChoices, LimitsAndKeyOrder) {
  TempDir t;
  larkspool::Json o = larkspool::Json::object();
  // Inserts k249 first and k000 last, so keeping k000 and dropping k198 can't come from the order
  // of insertion.
  for (int i = 249; i >= 0; --i) {
    char key[8];
    std::snprintf(key, sizeof key, "k%03d", i);
    o[key] = "v";
  }
  o["a_num"] = 5;
  // Each limit is tried on both sides: keys of 100 and 101 characters, values of 4096 and 4097.
  // The longer ones, and a value that is no string, are dropped without a word in the log.
  o[std::string(101, 'b')] = "long key";
  o[std::string(100, 'c')] = "kept";
  o["a_long_value"] = std::string(4097, 'x');
  o["a_max_value"] = std::string(4096, 'y');
  write(t / "choices.json", larkspool::write_json(o));
  std::ostringstream log;
  auto got = read_kept_choices(t / "choices.json", log);
  EXPECT_EQ(log.str(), "");
  // Dropped entries don't use up the 200 places. In key order a_max_value and the c key take two,
  // which leaves 198 for k000 to k197.
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got.count("a_num"), 0u);
  EXPECT_EQ(got.count("a_long_value"), 0u);
  EXPECT_EQ(got["a_max_value"].size(), 4096u);
  EXPECT_EQ(got.count(std::string(100, 'c')), 1u);  // "c…" sorts before "k…"
  EXPECT_EQ(got.count(std::string(101, 'b')), 0u);
  EXPECT_EQ(got.count("k000"), 1u);
  EXPECT_EQ(got.count("k197"), 1u);  // 2 + 198 taken
  EXPECT_EQ(got.count("k198"), 0u);
}

TEST(VideosFolder, FromUserDirs) {
  TempDir t;
  fs::path home = t.path();
  EXPECT_EQ(videos_folder(home.c_str(), nullptr), std::nullopt);
  // A file that names no videos folder counts the same as no file.
  write(home / ".config/user-dirs.dirs", "# made by xdg-user-dirs\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
  EXPECT_EQ(videos_folder(home.c_str(), nullptr), std::nullopt);
  write(home / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  EXPECT_EQ(videos_folder(home.c_str(), nullptr), home / "Films" / "Larkspool");
  // A relative config folder is passed over, as the XDG base directory rules ask, and .config
  // under the home is read instead.
  EXPECT_EQ(videos_folder(home.c_str(), "relative/config"), home / "Films" / "Larkspool");
  write(home / "cfg/user-dirs.dirs", "XDG_VIDEOS_DIR=\"/media/clips\"\n");
  // An absolute config folder wins over .config, which still names Films, and a path without $HOME
  // is taken as it stands.
  EXPECT_EQ(videos_folder(home.c_str(), (home / "cfg").c_str()), fs::path("/media/clips/Larkspool"));
}

TEST(ModelsFolder, TidiedOnlyOnceTheModelIsComplete) {
  TempDir t;
  fs::path models = t / "models", folder = models / larkspool::cpu_model.folder;
  fs::create_directories(models / "stray");
  fs::create_directories(folder);
  for (const auto& f : larkspool::cpu_model.files) {
    write(folder / f.name, "");
    // Gives each file its listed size without writing the data. The model then passes for
    // complete, so it is the size that is checked here and not the contents.
    ASSERT_EQ(truncate((folder / f.name).c_str(), off_t(f.size)), 0);  // sparse
  }
  // Every name is still there, but one file of the wrong size is enough to make the model
  // incomplete.
  ASSERT_EQ(truncate((folder / "tokens.txt").c_str(), 1), 0);
  tidy_models_when_complete(models);
  EXPECT_TRUE(fs::exists(models / "stray")) << "an incomplete model leaves the folder alone";
  // This counts on files[4] being the tokens.txt entry. If the list is reordered, the index has to
  // follow, or the file gets another one's size.
  ASSERT_EQ(truncate((folder / "tokens.txt").c_str(), off_t(larkspool::cpu_model.files[4].size)), 0);
  tidy_models_when_complete(models);
  EXPECT_FALSE(fs::exists(models / "stray"));
  EXPECT_TRUE(fs::exists(folder / "tokens.txt"));
}

TEST(MainWindow, ShownAfterFiveSecondsOnTheClock) {
  auto clock = std::make_shared<larkspool::ManualClock>();
  auto start = clock->now();
  // The callback shares ownership of the promise and the clock, so both are still there if it runs
  // after the test has stopped waiting.
  auto shown = std::make_shared<std::promise<larkspool::Clock::Mono>>();
  auto when = shown->get_future();
  show_window_later(clock, [clock, shown] { shown->set_value(clock->now()); });
  // The thirty real seconds only limit a hang. The five seconds are read from the manual clock
  // inside the callback.
  ASSERT_EQ(when.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(when.get() - start, std::chrono::seconds(5));
}

TEST(MainWindow, FirstFrameInTheKeptThemeOrTheDesktops) {
  using larkspool::Theme;
  const std::string dark = "document.documentElement.setAttribute('data-theme','dark');";
  const std::string light = "document.documentElement.setAttribute('data-theme','light');";
  struct Case {
    Theme kept;
    bool desktop_dark;
    Rgba background;
    std::string script;
  };
  // A kept Dark or Light wins over the desktop and comes with a script that sets it on the page.
  // System takes the background from the desktop and has no script.
  for (const Case& c :
       {Case{Theme::Dark, false, kDarkBackground, dark}, Case{Theme::Dark, true, kDarkBackground, dark},
        Case{Theme::Light, true, kLightBackground, light}, Case{Theme::Light, false, kLightBackground, light},
        Case{Theme::System, true, kDarkBackground, ""}, Case{Theme::System, false, kLightBackground, ""}}) {
    FirstFrame f = first_frame(c.kept, c.desktop_dark);
    EXPECT_EQ(f.background.r, c.background.r) << int(c.kept) << c.desktop_dark;
    EXPECT_EQ(f.start_script, c.script) << int(c.kept) << c.desktop_dark;
  }
}

TEST(SetAside, NameCarriesTheUtcDateAndSkipsTakenNames) {
  TempDir t;
  larkspool::LibraryFolders f{t / "data", t / "storage", std::nullopt};
  fs::create_directories(f.data);
  fs::create_directories(f.storage);
  EXPECT_EQ(set_aside_name(f, utc_day(2026, 12, 14)), "library-broken-2026-12-14");
  // The name has to be free in both folders, since each gets a folder of that name. Here storage
  // takes the first name, which gives -2; then a plain file in data takes that one, which gives
  // -3.
  fs::create_directories(f.storage / "library-broken-2026-12-14");
  EXPECT_EQ(set_aside_name(f, utc_day(2026, 12, 14)), "library-broken-2026-12-14-2");
  write(f.data / "library-broken-2026-12-14-2", "");
  EXPECT_EQ(set_aside_name(f, utc_day(2026, 12, 14)), "library-broken-2026-12-14-3");
  // Three days before the epoch would be 1969-12-29; times before 1970 are named as its first day.
  EXPECT_EQ(set_aside_name(f, std::chrono::system_clock::from_time_t(-86400 * 3)), "library-broken-1970-01-01");
}

TEST(SetAside, MovesTheLibraryFilesAndLeavesTheRest) {
  TempDir t;
  fs::path data = t / "data", storage = t / "storage";
  write(data / "library.sqlite", "broken");
  write(data / "library.sqlite-wal", "wal");
  write(data / "library-v12.sqlite", "copy");
  write(data / "library-vx.sqlite", "not a copy");
  write(data / "settings.json", "{}");
  write(data / "choices.json", "{}");
  write(storage / "media/1.mp4", "m");
  write(storage / "leftovers.json", "[]");
  write(storage / "bin/ffmpeg", "tool");
  write(storage / "models/m/tokens.txt", "t");
  fs::create_symlink(t / "nowhere", storage / "peaks");  // dangling: moved as a link

  LibraryProblem p = broken(data, storage);
  std::string name = move_library_aside(p, utc_day(2026, 12, 14));
  EXPECT_EQ(name, "library-broken-2026-12-14");
  // Each item lands under the folder it came from: the database files in data, the media and
  // leftovers.json in storage, both under the same name.
  for (auto moved :
       {data / name / "library.sqlite", data / name / "library.sqlite-wal", data / name / "library-v12.sqlite",
        storage / name / "media/1.mp4", storage / name / "leftovers.json"})
    EXPECT_TRUE(fs::exists(moved)) << moved;
  // fs::exists follows a link and would answer false for this dangling one, so the link itself is
  // asked for.
  EXPECT_TRUE(fs::is_symlink(storage / name / "peaks"));
  for (auto kept : {data / "settings.json", data / "choices.json", data / "library-vx.sqlite", storage / "bin/ffmpeg",
                    storage / "models/m/tokens.txt"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_FALSE(fs::exists(data / "library.sqlite"));
  // No -shm file was ever written: a side file that is absent doesn't stop the set-aside.
  EXPECT_FALSE(fs::exists(data / "library.sqlite-shm"));

  // The record still holds the problem; the second try finds no library file and undoes.
  EXPECT_EQ(aside_failure(p), "move " + larkspool::display_path(data / "library.sqlite") + " to " +
                                  larkspool::display_path(data / (name + "-2") / "library.sqlite") +
                                  ": No such file or directory");
  // The undo also takes away the folders made for the second try, so a failed try leaves no empty
  // ones behind.
  EXPECT_FALSE(fs::exists(data / (name + "-2")));
  EXPECT_FALSE(fs::exists(storage / (name + "-2")));
}

// A library with media and thumbnails whose move of "thumbs" is refused.
struct ThumbsRefused {
  // Members are initialised in the order they are declared: t has to come before the paths built
  // from it, and data and storage before problem.
  TempDir t;
  fs::path data = t / "data", storage = t / "storage";
  fs::path data_aside = data / "library-broken-2026-12-14";
  fs::path storage_aside = storage / "library-broken-2026-12-14";
  LibraryProblem problem = broken(data, storage);
  ThumbsRefused() {
    write(data / "library.sqlite", "broken");
    write(storage / "media/1.mp4", "m");
    write(storage / "thumbs/1.jpg", "j");
  }
  // The text of the refused move. One test expects it alone, after a full undo; the other expects
  // it inside the longer message about what couldn't be moved back.
  std::string refusal() const {
    return "move " + larkspool::display_path(storage / "thumbs") + " to " +
           larkspool::display_path(storage_aside / "thumbs") + ": Permission denied";
  }
};

TEST(SetAside, AFailedMoveIsUndone) {
  ThumbsRefused f;
  // Like the real rename, the hook answers 0 or an errno value. Moves other than that of thumbs
  // really happen, so there is something to undo.
  auto hook = [](const fs::path& from, const fs::path& to) {
    if (from.filename() == "thumbs") return EACCES;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  EXPECT_EQ(aside_failure(f.problem, hook), f.refusal());
  EXPECT_TRUE(fs::exists(f.data / "library.sqlite"));
  EXPECT_TRUE(fs::exists(f.storage / "media/1.mp4"));
  EXPECT_FALSE(fs::exists(f.storage_aside));
  EXPECT_FALSE(fs::exists(f.data_aside));
}

TEST(SetAside, WhatCannotBeMovedBackIsNamed) {
  ThumbsRefused f;
  auto hook = [](const fs::path& from, const fs::path& to) {
    if (from.filename() == "thumbs") return EACCES;                                                  // forward
    // The moves back go through the hook too. On the way out the database's parent folder is data,
    // so it passes; on the way back the parent is library-broken-2026-12-14, so it is refused.
    if (to.filename() == "library.sqlite" && from.parent_path().filename() != "data") return EBUSY;  // back
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  EXPECT_EQ(aside_failure(f.problem, hook),
            "The library is partly set aside: " + larkspool::display_path(f.data_aside / "library.sqlite") +
                " couldn't be moved back after this failed: " + f.refusal() +
                ". Move them back where they were before trying again.");
  // One item that won't go back doesn't end the undo: the media still returns. The set-aside
  // folders are removed only after a full undo, because here one still holds the library.
  EXPECT_TRUE(fs::exists(f.data_aside / "library.sqlite"));
  EXPECT_TRUE(fs::exists(f.storage / "media/1.mp4"));  // moved back
  EXPECT_TRUE(fs::exists(f.storage_aside));            // the folders stay
}

TEST(SetAside, OneFolderWhenBothAreTheSame) {
  TempDir t;
  write(t / "library.sqlite", "broken");
  write(t / "thumbs/1.jpg", "j");
  LibraryProblem p = broken(t.path(), t.path());
  std::string name = move_library_aside(p, utc_day(2030, 1, 2));
  // The folder made for the data half serves the storage half as well; it must not count as a
  // taken name and lead to -2.
  EXPECT_EQ(name, "library-broken-2030-01-02");
  EXPECT_TRUE(fs::exists(t / name / "library.sqlite"));
  EXPECT_TRUE(fs::exists(t / name / "thumbs/1.jpg"));
}

TEST(SetAside, NothingToSetAsideWhenTheLibraryOpened) {
  TempDir t;
  write(t / "library.sqlite", "fine");
  LibraryProblem p;
  p.library_file = t / "library.sqlite";
  EXPECT_EQ(aside_failure(p), "The library opened; there's nothing to set aside.");
  EXPECT_TRUE(fs::exists(t / "library.sqlite"));
  // The library file is the one entry, so the refusal came before any set-aside folder was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
}

TEST(ShowLibrary, TheFileOrItsFolder) {
  TempDir t;
  LibraryProblem p;
  p.library_file = t / "library.sqlite";
  EXPECT_EQ(library_item_to_show(p), t.path());
  write(p.library_file, "x");
  EXPECT_EQ(library_item_to_show(p), p.library_file);
  fs::remove(p.library_file);
  fs::create_directories(p.library_file);  // a folder of that name is not the file
  EXPECT_EQ(library_item_to_show(p), t.path());
}
