#pragma once
// The setup hook's records and steps: folders, kept choices, the library or its problem,
// the app server and the main window.
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/library_folders.h"
#include "shell/app.h"

namespace larkspool_lib {
namespace fs = std::filesystem;

// The interface's kept choices, read from choices.json at start.
struct KeptChoices {
  fs::path file;
  std::mutex mutex;  // taken by the two kept-choice commands
  std::map<std::string, std::string> entries;
};

// How opening the library went; never changed after set-up.
struct LibraryProblem {
  fs::path library_file;
  std::optional<std::string> problem;               // the error chain, when it failed
  std::optional<larkspool::LibraryFolders> folders;  // present exactly with `problem`
};

inline constexpr size_t kMaxChoices = 200;
inline constexpr size_t kMaxChoiceKey = 100;
inline constexpr size_t kMaxChoiceValue = 4096;

// Reads choices.json; messages (unreadable, not an object) go to `log`.
std::map<std::string, std::string> read_kept_choices(const fs::path& file, std::ostream& log);

// The XDG videos folder joined with "Larkspool", from user-dirs.dirs; none without an entry.
std::optional<fs::path> videos_folder(const char* home, const char* xdg_config_home);

// Stray folders in "models" go only once the processor's model is complete: a download in
// progress keeps its folder.
void tidy_models_when_complete(const fs::path& models_folder);

// The two background colours of the window, by desktop theme.
struct Rgba { uint8_t r, g, b, a; };
inline constexpr Rgba kDarkBackground{20, 20, 19, 255};
inline constexpr Rgba kLightBackground{244, 244, 242, 255};

// The setup hook. Throws on what is fatal; a library that fails to open is not.
void setup_app(larkspool::shell::AppHandle app);

}  // namespace larkspool_lib
